// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/identity.h"

#include <gtest/gtest.h>

using namespace instrument;

namespace {

// Checks how the reply to an identity query and the shorter model key are split into fields, and
// which model names count as ours. Both tests walk a table, parse the reply, compare the fields
// and then pass the parsed model to `isHds200Model`. Recognition rests on the model name alone, so
// a reply with an empty maker can still be ours.
struct IdnCase
{
    const char* reply;
    // When false, the parser must return nothing and the columns after it are not compared.
    bool identity;
    const char* maker;
    const char* model;
    const char* serial;
    const char* firmware;
    bool ours;
};

// Takes exactly four comma-separated fields, trims blanks and a trailing CR, and refuses an empty
// model or a control character.
TEST(Identity, Variants)
{
    const IdnCase cases[] = {
        {"OWON,HDS2202S,2235001,V2.1.0", true, "OWON", "HDS2202S", "2235001", "V2.1.0", true},
        {"OWON,HDS242,2219004,V3.0.1\r", true, "OWON", "HDS242", "2219004", "V3.0.1", true},
        {"OWON,HDS272S,X1,V5.7.1", true, "OWON", "HDS272S", "X1", "V5.7.1", true},
        {"OWON,HDS25S,A7,V12.1.0", true, "OWON", "HDS25S", "A7", "V12.1.0", true},
        {",HO52S,2301,V8.0.1", true, "", "HO52S", "2301", "V8.0.1", true},
        {" OWON , HDS242 , 1 , V1 ", true, "OWON", "HDS242", "1", "V1", true},
        {"OWON,SDS1102,1830,V3.0", true, "OWON", "SDS1102", "1830", "V3.0", false},
        {"OWON,VDS1022,1,V1", true, "OWON", "VDS1022", "1", "V1", false},
        {"OWON,PDS6062T,1,V1", true, "OWON", "PDS6062T", "1", "V1", false},
        {"OWON,HDS1022M,1,V1", true, "OWON", "HDS1022M", "1", "V1", false},
        {"OWON,HDS2,1,V1", true, "OWON", "HDS2", "1", "V1", false},
        {"OWON,HDS,1,V1", true, "OWON", "HDS", "1", "V1", false},
        {"OWON,HDS242", false, "", "", "", "", false},
        {"OWON,HDS242,1,V1,extra", false, "", "", "", "", false},
        {"OWON,,1,V1", false, "", "", "", "", false},
        {"Vpp=3.280V", false, "", "", "", "", false},
        {"", false, "", "", "", "", false},
        {"OW\x01N,HDS242,1,V1", false, "", "", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const auto id = parseIdentity(c.reply);
        ASSERT_EQ(id.has_value(), c.identity);
        // A refused reply has no fields to read, so the loop moves on before `id->` is used.
        if (!id)
            continue;
        EXPECT_EQ(id->maker, c.maker);
        EXPECT_EQ(id->model, c.model);
        EXPECT_EQ(id->serial, c.serial);
        EXPECT_EQ(id->firmware, c.firmware);
        EXPECT_EQ(isHds200Model(id->model), c.ours);
    }
}

TEST(Identity, ModelKeys)
{
    struct
    {
        const char* reply;
        const char* model;
        // What follows the underscore, or empty when the key has none, as in `HO52S`.
        const char* variant;
        bool ours;
    } const cases[] = {
        {"HDS272S_1", "HDS272S", "1", true}, {"HDS2202S_LS\r", "HDS2202S", "LS", true},
        {"HDS242_1", "HDS242", "1", true},   {"HDS242S_1", "HDS242S", "1", true},
        {"hds252_1", "hds252", "1", true},   {"HDS2102S_LS", "HDS2102S", "LS", true},
        {"HO52S", "HO52S", "", true},        {"SDS1102", "SDS1102", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const auto key = parseModelKey(c.reply);
        ASSERT_TRUE(key);
        // Letter case is kept: `hds252_1` gives `hds252`, which still counts as ours.
        EXPECT_EQ(key->model, c.model);
        EXPECT_EQ(key->variant, c.variant);
        EXPECT_EQ(isHds200Model(key->model), c.ours);
        // The unsplit key must give the same verdict, even with its suffix and a trailing CR as in
        // `HDS2202S_LS\r`.
        EXPECT_EQ(isHds200Model(c.reply), c.ours);
    }
    EXPECT_FALSE(parseModelKey(""));
    // Nothing stands before the underscore, so there is no model.
    EXPECT_FALSE(parseModelKey("_1"));
    EXPECT_FALSE(parseModelKey("OWON,HDS242,1,V1"));
}

} // namespace
