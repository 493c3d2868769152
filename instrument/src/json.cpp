// SPDX-License-Identifier: GPL-3.0-or-later
#include "json.h"

#include "text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace instrument::detail {

namespace {

constexpr int maxDepth = 32;

class Reader
{
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    bool value(JsonValue& out, int depth)
    {
        if (depth > maxDepth)
            return false;
        skipBlanks();
        if (m_pos >= m_text.size())
            return false;
        switch (m_text[m_pos]) {
        case '{':
            return object(out, depth);
        case '[':
            return array(out, depth);
        case '"':
            out.type = JsonValue::Type::String;
            return string(out.text);
        case 't':
            return word("true", out, JsonValue::Type::Bool, true);
        case 'f':
            return word("false", out, JsonValue::Type::Bool, false);
        case 'n':
            return word("null", out, JsonValue::Type::Null, false);
        default:
            return number(out);
        }
    }

    bool atEnd()
    {
        while (m_pos < m_text.size() && (isBlank(m_text[m_pos]) || m_text[m_pos] == '\0'))
            ++m_pos;
        return m_pos == m_text.size();
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    void skipBlanks()
    {
        while (m_pos < m_text.size() && isBlank(m_text[m_pos]))
            ++m_pos;
    }

    bool take(char c)
    {
        skipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    bool word(std::string_view w, JsonValue& out, JsonValue::Type type, bool flag)
    {
        if (m_text.substr(m_pos, w.size()) != w)
            return false;
        m_pos += w.size();
        out.type = type;
        out.boolean = flag;
        return true;
    }

    bool number(JsonValue& out)
    {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() &&
               std::string_view("+-0123456789.eE").find(m_text[m_pos]) != std::string_view::npos)
            ++m_pos;
        std::string_view digits = m_text.substr(start, m_pos - start);
        if (digits.starts_with('+'))
            digits.remove_prefix(1);
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), out.number);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
            !std::isfinite(out.number))
            return false;
        out.type = JsonValue::Type::Number;
        return true;
    }

    static void appendUtf8(std::string& out, std::uint32_t code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool string(std::string& out)
    {
        ++m_pos; // the opening quote
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size())
                return false;
            const char e = m_text[m_pos++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                std::uint32_t code = 0;
                const auto hex = m_text.substr(m_pos, 4);
                const auto [end, error] =
                    std::from_chars(hex.data(), hex.data() + hex.size(), code, 16);
                if (hex.size() != 4 || error != std::errc() || end != hex.data() + 4)
                    return false;
                m_pos += 4;
                // Surrogates stand alone here: the head is ASCII, so a stand-in is enough.
                appendUtf8(out, code >= 0xD800 && code <= 0xDFFF ? 0xFFFD : code);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    bool array(JsonValue& out, int depth)
    {
        ++m_pos;
        out.type = JsonValue::Type::Array;
        if (take(']'))
            return true;
        do {
            out.items.emplace_back();
            if (!value(out.items.back(), depth + 1))
                return false;
        } while (take(','));
        return take(']');
    }

    bool object(JsonValue& out, int depth)
    {
        ++m_pos;
        out.type = JsonValue::Type::Object;
        if (take('}'))
            return true;
        do {
            skipBlanks();
            if (m_pos >= m_text.size() || m_text[m_pos] != '"')
                return false;
            out.keys.emplace_back();
            if (!string(out.keys.back()) || !take(':'))
                return false;
            out.items.emplace_back();
            if (!value(out.items.back(), depth + 1))
                return false;
        } while (take(','));
        return take('}');
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace

const JsonValue* JsonValue::member(std::string_view key) const
{
    if (type != Type::Object)
        return nullptr;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (equalsNoCase(keys[i], key))
            return &items[i];
    return nullptr;
}

std::optional<JsonValue> parseJson(std::string_view text)
{
    Reader reader(text);
    JsonValue out;
    if (!reader.value(out, 0) || !reader.atEnd())
        return std::nullopt;
    return out;
}

} // namespace instrument::detail
