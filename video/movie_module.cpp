#include "video/movie_module.h"

#include "platform/shared_module.h"

namespace video {

std::unique_ptr<MovieModule> MovieModule::load(std::string& error) {
    std::unique_ptr<platform::SharedModule> module =
        platform::SharedModule::open_program_module(VOLIBEX_MOVIE_MODULE, error);
    if (!module) return nullptr;
    void* entry = module->symbol(MovieModuleEntryName, error);
    if (!entry) return nullptr;
    const VolibexMovieModule* entries = reinterpret_cast<VolibexMovieModuleEntry*>(entry)();
    // The version first: in a table of another version no other field can
    // be trusted to be where this one has it.
    if (!entries || entries->version != MovieModuleVersion) {
        error = module->path() + " is of version " + (entries ? std::to_string(entries->version) : "none") + ", not " +
                std::to_string(MovieModuleVersion) + ": it is not this volibex's own";
        return nullptr;
    }
    if (entries->size_bytes != sizeof(VolibexMovieModule)) {
        error = module->path() + " has a table of " + std::to_string(entries->size_bytes) + " bytes, not " +
                std::to_string(sizeof(VolibexMovieModule)) + ": it is not this volibex's own";
        return nullptr;
    }
    return std::make_unique<MovieModule>(std::move(module), *entries);
}

MovieModule::MovieModule(std::unique_ptr<platform::SharedModule> module, const VolibexMovieModule& entries)
    : module_(std::move(module)), entries_(entries) {}

MovieModule::~MovieModule() = default;

bool MovieModule::encoder_available(MovieFormat format) const {
    return entries_.encoder_available(int32_t(format)) == 1;
}

MovieEncoder::MovieEncoder(const MovieModule& module)
    : entries_(module.entries()), encoder_(entries_.encoder_create()) {}

MovieEncoder::~MovieEncoder() {
    if (encoder_) entries_.encoder_destroy(encoder_);
}

bool MovieEncoder::step(int result) {
    if (result == 1) return true;
    error_ = entries_.encoder_error(encoder_);
    return false;
}

bool MovieEncoder::open(int fd, MovieFormat format, int width, int height, int frames_per_second,
                        MovieEncoding encoding) {
    if (!encoder_) {
        error_ = "out of memory";
        return false;
    }
    return step(entries_.encoder_open(encoder_, int32_t(fd), int32_t(format), width, height, frames_per_second,
                                      int32_t(encoding)));
}

bool MovieEncoder::add_picture(const uint8_t* pixels, const uint8_t* palette_rgb8) {
    return encoder_ && step(entries_.encoder_add_picture(encoder_, pixels, palette_rgb8));
}

bool MovieEncoder::add_picture_rgb(const uint32_t* pixels) {
    return encoder_ && step(entries_.encoder_add_picture_rgb(encoder_, pixels));
}

bool MovieEncoder::finish() { return encoder_ && step(entries_.encoder_finish(encoder_)); }

SmoothScaler::~SmoothScaler() {
    if (scaler_) entries_.scaler_destroy(scaler_);
}

bool SmoothScaler::open(int width, int height, int out_width, int out_height) {
    if (scaler_) entries_.scaler_destroy(scaler_);
    scaler_ = entries_.scaler_create(width, height, out_width, out_height);
    return scaler_ != nullptr;
}

void SmoothScaler::scale(const uint8_t* pixels, const uint8_t* palette_rgb8, uint32_t* out) {
    entries_.scaler_scale(scaler_, pixels, palette_rgb8, out);
}

}  // namespace video
