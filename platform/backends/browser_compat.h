#pragma once
// What the web build's C++ library lacks and the program uses: std::bit_cast
// and from_chars for doubles. Only the web build includes this (a -include
// flag of web/CMakeLists.txt); the native builds take the standard ones.
//
// from_chars reads the longest prefix of the form [-]digits[.digits][e[+-]digits]
// as the standard one does for chars_format::general, then leaves the
// rounding to strtod, whose musl implementation rounds correctly, so that a
// literal gives the same bits as natively. Out of range is an overflow to
// infinity or a nonzero number that underflows to zero, where the value is
// left untouched, as the standard says.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
#endif

inline from_chars_result from_chars(const char* first, const char* last, double& value) {
    const char* p = first;
    if (p != last && *p == '-') ++p;
    bool digits = false, nonzero = false;
    const auto run = [&] {
        while (p != last && *p >= '0' && *p <= '9') {
            digits = true;
            nonzero = nonzero || *p != '0';
            ++p;
        }
    };
    run();
    if (p != last && *p == '.') {
        ++p;
        run();
    }
    if (!digits) return {first, errc::invalid_argument};
    if (p != last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-')) ++q;
        if (q != last && *q >= '0' && *q <= '9') {
            while (q != last && *q >= '0' && *q <= '9') ++q;
            p = q;
        }
    }
    const string text(first, p);
    const double parsed = std::strtod(text.c_str(), nullptr);
    if (std::isinf(parsed) || (parsed == 0 && nonzero)) return {p, errc::result_out_of_range};
    value = parsed;
    return {p, errc()};
}

}  // namespace std

// renameat2 with RENAME_NOREPLACE, which its C library lacks: the page runs
// one thread and nothing else writes its files, so a look before the
// rename leaves no gap anyone could use.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE 1
inline int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    struct stat st;
    if ((flags & RENAME_NOREPLACE) && ::fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(from_dir, from, to_dir, to);
}
#endif
