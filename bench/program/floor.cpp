// The floor for the start benchmark: the least a Qt Widgets program does to put the menu's kind of
// window on screen. A borderless full-screen black window whose one label shows a line in each of
// the two Arphic fonts, at the place where the menu paints its title banner.
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("floor 语文启蒙"));
    QPalette black = window.palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    window.setPalette(black);
    window.setAutoFillBackground(true);
    const QSize screen = app.primaryScreen()->geometry().size();
    const QPoint panel((screen.width() - 800) / 2, (screen.height() - 600) / 2);
    auto* kai = new QLabel(QStringLiteral("一年级识字 二年级识字 三年级识字"), &window);
    kai->setFont(QFont(QStringLiteral("AR PL KaitiM GB"), 20, QFont::Bold));
    kai->setGeometry(panel.x() + 56, panel.y(), 500, 84);
    auto* sung = new QLabel(QStringLiteral("设置软件 关于软件 退出软件"), &window);
    sung->setFont(QFont(QStringLiteral("AR PL SungtiL GB"), 20));
    sung->setGeometry(panel.x() + 56, panel.y() + 84, 500, 84);
    window.showMaximized();
    return app.exec();
}
