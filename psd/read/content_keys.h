// The tagged blocks that make a layer a fill layer or an adjustment layer,
// with the names the editor gives them: one table, read wherever a layer's
// kind or its name for the user is asked.
#pragma once

#include <string_view>

namespace psd {

enum class ContentKind { Fill, Adjustment };

struct ContentKey {
    const char* key;   // four characters, as stored
    const char* name;  // "levels", "gradient fill", ...
    ContentKind kind;
};

// The table's row for `key`; null when the key makes no fill or adjustment.
const ContentKey* contentKeyOf(std::string_view key);

}  // namespace psd
