#pragma once
// The one way every window reports a failure.
#include <QString>

namespace kiwaro::child {

// The one error box: "系统发现错误", an empty line and the description, titled "系统警告",
// style 16; returns when the user has pressed OK.
void ShowErrorBox(const QString& description);

}  // namespace kiwaro::child
