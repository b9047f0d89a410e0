#include <QApplication>
#include <QFont>

#include "platform/dialogs/dialogs.h"
#include "shell/application.h"

namespace kiwaro::shell {

void PrepareApplication(QApplication& app) {
    InstallChineseTranslation(app);
    QFont::insertSubstitution(QStringLiteral("楷体_GB2312"), QStringLiteral("AR PL KaitiM GB"));
    QFont::insertSubstitution(QStringLiteral("楷体"), QStringLiteral("AR PL KaitiM GB"));
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("AR PL SungtiL GB"));
    app.setQuitOnLastWindowClosed(false);
}

}  // namespace kiwaro::shell
