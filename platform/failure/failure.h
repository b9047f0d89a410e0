#pragma once
// A failure on its way to a window's trap, with the description the error box shows.
#include <QString>
#include <exception>
#include <string>

namespace kiwaro {

class Failure : public std::exception {
public:
    explicit Failure(QString description, long code = -1);
    const QString& description() const noexcept { return description_; }
    // A result code where the failing layer has one (an object-layer HRESULT, errno); -1 otherwise.
    long code() const noexcept { return code_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString description_;
    long code_;
    std::string utf8_;
};

}  // namespace kiwaro
