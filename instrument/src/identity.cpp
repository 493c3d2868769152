// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/identity.h"

#include "text.h"

#include <algorithm>
#include <array>
#include <vector>

namespace instrument {

namespace {

bool printable(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

} // namespace

std::optional<Identity> parseIdentity(std::string_view reply)
{
    reply = detail::trim(reply);
    // Printable ASCII only, so that late binary bytes never pass for an identity.
    if (!printable(reply))
        return std::nullopt;
    std::array<std::string_view, 4> fields;
    std::size_t count = 0;
    while (true) {
        const auto comma = reply.find(',');
        if (count == fields.size())
            return std::nullopt;
        fields[count++] = detail::trim(reply.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        reply.remove_prefix(comma + 1);
    }
    if (count != fields.size() || fields[1].empty())
        return std::nullopt;
    return Identity{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]),
                    std::string(fields[3])};
}

std::optional<ModelKey> parseModelKey(std::string_view reply)
{
    reply = detail::trim(reply);
    if (reply.empty() || !printable(reply) || reply.find_first_of(", ") != std::string_view::npos)
        return std::nullopt;
    const auto cut = reply.find('_');
    ModelKey key{std::string(reply.substr(0, cut)), {}};
    if (cut != std::string_view::npos)
        key.variant = std::string(reply.substr(cut + 1));
    if (key.model.empty())
        return std::nullopt;
    return key;
}

bool isHds200Model(std::string_view model)
{
    model = detail::trim(model);
    model = model.substr(0, model.find('_'));
    for (std::string_view rebrand : {"HO52S"})
        if (detail::equalsNoCase(model, rebrand))
            return true;
    if (!detail::startsWithNoCase(model, "HDS2"))
        return false;
    model.remove_prefix(4);
    if (model.ends_with('S') || model.ends_with('s'))
        model.remove_suffix(1);
    return !model.empty() &&
           std::all_of(model.begin(), model.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace instrument
