// machine.json: the validator never crashes, whatever the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string error;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto model = platform::parse_machine(text, error);
    if (!model && error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
}
