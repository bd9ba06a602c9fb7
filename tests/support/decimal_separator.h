#pragma once
// A test's decimal separator: sets the process-wide one for the life of the
// scope and puts the whole settings back on the way out, also when an
// assertion leaves the test early, so the next test starts from what it found.
// Free of Qt and of any test framework: the window tests use it too.
#include <string_view>

#include "core/formats.h"

namespace corvelan::test {

class DecimalSeparatorScope {
public:
    DecimalSeparatorScope() : saved_(GetFormatSettings()) {}
    explicit DecimalSeparatorScope(std::string_view separator) : DecimalSeparatorScope() { Set(separator); }
    ~DecimalSeparatorScope() { GetFormatSettings() = saved_; }
    DecimalSeparatorScope(const DecimalSeparatorScope&) = delete;
    DecimalSeparatorScope& operator=(const DecimalSeparatorScope&) = delete;

    void Set(std::string_view separator) { GetFormatSettings().DecimalSeparator = separator; }

private:
    FormatSettings saved_;
};

}  // namespace corvelan::test
