#include "support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/util.h"
#include "platform/platform.h"

namespace fuzz {

const std::string &image_root() {
    static const std::string root = [] {
        char pattern[] = "/tmp/tavo-fuzz-XXXXXX";
        const char *made = mkdtemp(pattern);
        if (!made) abort();
        return std::string(made);
    }();
    return root;
}

void reset_image(std::string_view machine_json) {
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(image_root(), ec))
        std::filesystem::remove_all(entry.path(), ec);
    write_image_file("machine.json", reinterpret_cast<const uint8_t *>(machine_json.data()), machine_json.size());
}

void write_image_file(std::string_view relative, const uint8_t *data, size_t size, uint64_t offset) {
    std::filesystem::path path = image_root() + "/" + std::string(relative);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) abort();
    if (size && pwrite(fd, data, size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size)) abort();
    ::close(fd);
}

void use_image() {
    if (!platform::try_select_backend(image_root().c_str()).empty()) abort();
    reset_util_state();
}

FILE *sink() {
    static FILE *stream = fopen("/dev/null", "w");
    return stream;
}

}  // namespace fuzz
