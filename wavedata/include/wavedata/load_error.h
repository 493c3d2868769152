// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace wavedata {

/// What ended an action. The core words nothing: the program that shows the failure turns
/// the code and its parameters into the user's text.
enum class LoadFailure
{
    CannotOpen,     ///< `file` could not be read, for `reason`
    TooLarge,       ///< `file` went beyond the limit `reason` names
    InvalidInteger, ///< `token` is no 32-bit integer
    InvalidFloat,   ///< `token` is no number
    RangeCheck,     ///< a line lacks the field a rule reads
    NoSamples,      ///< an index line that no sample line follows: no first point (index 0)
    CannotCreate,   ///< the copy `file` could not be created, for `reason`
    WriteFailed,    ///< writing the copy failed, for `reason`
};

/// Why an input could not be read or a file written.
struct FailureReason
{
    enum class Kind
    {
        None,
        System,         ///< the system's error number `errorNumber`
        Silent,         ///< nothing came within `limit` seconds
        StreamTooLong,  ///< more than `limit` MiB from a stream
        LineTooLong,    ///< a line longer than `limit` MiB
        TooManySamples, ///< more than `limit` samples, more than fit into memory
    };
    Kind kind = Kind::None;
    int errorNumber = 0;
    std::uint64_t limit = 0;
    friend bool operator==(const FailureReason&, const FailureReason&) = default;
};

/// A failure that ends the current action, as a code and its parameters.
class LoadError : public std::exception
{
public:
    explicit LoadError(LoadFailure failure) : failure(failure) {}
    LoadError(LoadFailure failure, std::string file, FailureReason reason)
        : failure(failure), file(std::move(file)), reason(reason)
    {
    }
    /// InvalidInteger or InvalidFloat for `token`, of which at most 60 bytes are kept, cut
    /// at the start of a character.
    static LoadError badToken(LoadFailure failure, std::string_view token);

    /// The code's name, for logs; never the user's text.
    const char* what() const noexcept override;

    LoadFailure failure;
    /// The file's name as the path's native bytes.
    std::string file;
    /// The bad token, maybe cut.
    std::string token;
    /// The token was longer than what is kept of it.
    bool tokenCut = false;
    FailureReason reason;

    friend bool operator==(const LoadError& a, const LoadError& b)
    {
        return a.failure == b.failure && a.file == b.file && a.token == b.token &&
               a.tokenCut == b.tokenCut && a.reason == b.reason;
    }
};

/// A load that the user stopped through ViewOperations::progress.
struct LoadCancelled
{
};

} // namespace wavedata
