// machine.json: the validator never crashes, whatever the text, and what it
// accepts, written out again, reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image_model.h"
#include "platform/image_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string error;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto model = platform::parse_machine(text, error);
    if (!model && error.empty()) __builtin_trap();  // a refusal always says why
    if (!model) return 0;
    auto again = platform::parse_machine(platform::machine_json_text(*model), error);
    if (!again || !(*again == *model)) __builtin_trap();
    return 0;
}
