// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace instrument::detail {

/// Just enough JSON for the instrument's compact head.
struct JsonValue
{
    enum class Type
    {
        Null,
        Bool,
        Number,
        String,
        Array,
        Object,
    };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;  // array elements, or object values
    std::vector<std::string> keys; // object keys, beside `items`

    /// The first member whose key equals `key` case-insensitively.
    const JsonValue* member(std::string_view key) const;
};

/// One value, with blanks and NUL padding allowed around it; nesting deeper than 32 fails.
std::optional<JsonValue> parseJson(std::string_view text);

} // namespace instrument::detail
