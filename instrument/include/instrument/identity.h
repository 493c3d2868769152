// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace instrument {

/// A `*IDN?` reply: `maker,model,serial,firmware`.
struct Identity
{
    std::string maker; ///< empty on rebranded units
    std::string model;
    std::string serial;
    std::string firmware;
};

/// Exactly four comma-separated fields with a non-empty model, blanks around fields
/// dropped; otherwise nothing. This is also the re-sync test of a reply.
std::optional<Identity> parseIdentity(std::string_view reply);

/// A `:MODEL?` reply (or the head's MODEL): `HDS272S_1` is model `HDS272S`, variant `1`.
struct ModelKey
{
    std::string model;
    std::string variant;
};
std::optional<ModelKey> parseModelKey(std::string_view reply);

/// Whether a model name belongs to the HDS200 family that speaks this protocol:
/// `HDS2` followed by digits and an optional `S` (HDS242, HDS272S, HDS2102S, HDS25S, ...),
/// case-insensitively, or a known rebrand of it (Hanmatek HO52S). OWON reuses the USB IDs
/// for other products (VDS1022, SDS1102, PDS6062T), so the IDs alone never decide.
bool isHds200Model(std::string_view model);

} // namespace instrument
