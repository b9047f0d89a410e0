/*
 * Tests the advertisement panel against a local HTTP server. AdPanelTest builds a panel with a
 * side picture, gives the panel's request and browser 400 ms timeouts, and records each state the
 * request reports before passing it on to AdStateChanged. The host address comes from
 * config/adhost.ini in the app folder, written per test with SetAdHost. The tests check when the
 * browser takes the picture's place, which requests reach the server, what the page view may
 * fetch, that no browser module loads without an AdHost, and which addresses HttpAddress accepts.
 */
#include <dlfcn.h>

#include <QBuffer>
#include <QTcpServer>
#include <QTextDocument>
#include <QTcpSocket>
#include <QTextBrowser>

#include "platform/web/controls.h"
#include "qt_app.h"
#include "shell/ad_panel.h"
#include "shell/toolkit/picture_box.h"

namespace kiwaro::shell {
namespace {

using testing::ShellTest;

// A small HTTP server on 127.0.0.1: answers each request with the page for its path, or keeps
// silent when told to.
class PageServer : public QObject {
public:
    PageServer() {
        // Binds to a free port on loopback; Host() reports the port it got.
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection; each socket answers once its request data arrives,
            // and as a child of the server it lives until the server goes.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
            }
        });
    }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }
    void Stop() { server_.close(); }
    bool silent = false;
    std::map<QByteArray, QByteArray> pages;  // path -> body (text/html)
    std::vector<QByteArray> requested;

private:
    void Answer(QTcpSocket* socket) {
        const QByteArray head = socket->readAll();
        // The path is the second space-separated word of the request line: "GET /ad01.htm
        // HTTP/1.1" gives "/ad01.htm".
        const QByteArray path = head.split(' ').value(1);
        requested.push_back(path);
        // A silent server still records the path, so a test can tell the request arrived though no
        // answer came.
        if (silent) return;
        const auto it = pages.find(path);
        // Unknown paths, the host root "/" among them, get a small default page.
        const QByteArray body = it != pages.end() ? it->second : QByteArray("<p>root</p>");
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Connection: close and the disconnect end the exchange after one answer.
        socket->disconnectFromHost();
    }
    QTcpServer server_;
};

class AdPanelTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        side = new PictureBox(&panel);
        side->SetPicture(QImage(200, 400, QImage::Format_RGB32));
        side->move(600, 0);
        ad = std::make_unique<AdPanel>(*side);
        ad->Inet1().SetTimeout(400);
        ad->WebBrowser1().SetTimeout(400);
        states = std::make_shared<std::vector<int>>();
        // Records each state first, then forwards it to AdStateChanged, so tests see both the raw
        // states and the panel's reaction.
        ad->Inet1().onStateChanged = [this, s = states](int state) {
            s->push_back(state);
            ad->AdStateChanged(state);
        };
        panel.resize(800, 600);
        panel.show();
    }
    void SetAdHost(const std::string& text) { testing::WriteBytes(app() / "config" / "adhost.ini", text); }

    QWidget panel;
    PictureBox* side = nullptr;
    std::unique_ptr<AdPanel> ad;
    std::shared_ptr<std::vector<int>> states;
};

TEST_F(AdPanelTest, ServedPageMakesTheBrowserVisibleInThePicturesPlace) {
    PageServer server;
    server.pages["/ad01.htm"] = "<html><body><p>识字乐园</p><a href=\"http://elsewhere/\">链接</a></body></html>";
    SetAdHost(server.Host().toStdString() + "\r\n");
    EXPECT_FALSE(ad->WebBrowser1().View().isVisible());
    ad->StartAdPanel(QStringLiteral("/ad01.htm"));
    ASSERT_TRUE(testing::WaitFor([&] { return !states->empty(); }));
    // Exactly one state is reported, after which the browser shows in the picture's geometry.
    EXPECT_EQ(*states, std::vector<int>{12});
    EXPECT_TRUE(ad->WebBrowser1().View().isVisible());
    EXPECT_FALSE(side->isVisible());
    EXPECT_EQ(ad->WebBrowser1().View().geometry(), side->geometry());
    ASSERT_TRUE(testing::WaitFor([&] { return ad->WebBrowser1().View().toPlainText().contains(QStringLiteral("识字乐园")); }));
    EXPECT_EQ(ad->WebBrowser1().LoadedUrl().path(), QStringLiteral("/ad01.htm"));
    // The request goes to the host, the page to its address.
    EXPECT_TRUE(std::count(server.requested.begin(), server.requested.end(), QByteArray("/")) == 1);
    EXPECT_TRUE(std::count(server.requested.begin(), server.requested.end(), QByteArray("/ad01.htm")) == 1);
    // With openLinks off a click on the page's link does not navigate the view.
    EXPECT_FALSE(ad->WebBrowser1().View().openLinks());
    // Any later state other than 12 brings the picture back.
    ad->AdStateChanged(11);
    EXPECT_FALSE(ad->WebBrowser1().View().isVisible());
    EXPECT_TRUE(side->isVisible());
    EXPECT_TRUE(dialogs().shown().empty());
}

TEST_F(AdPanelTest, PageViewFetchesPicturesFromItsOwnHostOnly) {
    PageServer server;
    QImage logo(8, 8, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    logo.save(&buffer, "PNG");
    server.pages["/logo.png"] = png;
    server.pages["/ad02.htm"] =
        "<p>广告</p><img src=\"logo.png\"><img src=\"file:///etc/hostname\"><img src=\"http://127.0.0.2:1/x.png\">";
    SetAdHost(server.Host().toStdString());
    ad->StartAdPanel(QStringLiteral("/ad02.htm"));
    QTextDocument* page = ad->WebBrowser1().View().document();
    ASSERT_TRUE(testing::WaitFor([&] {
        // The picture itself, not the placeholder shown while it is on its way.
        return page->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("logo.png"))).value<QImage>().width() == 8;
    }));
    EXPECT_EQ(page->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("logo.png"))).value<QImage>().pixel(2, 2),
              qRgb(255, 0, 0));
    for (const char* refused : {"file:///etc/hostname", "http://127.0.0.2:1/x.png"}) {
        const QVariant got = page->resource(QTextDocument::ImageResource, QUrl(QString::fromLatin1(refused)));
        EXPECT_TRUE(got.toByteArray().isEmpty()) << refused << ": nothing read";
        // A placeholder of one pixel: on a null picture the document would read the name itself.
        EXPECT_EQ(got.value<QImage>().size(), QSize(1, 1)) << refused;
    }
    const QVariant sheet = page->resource(QTextDocument::StyleSheetResource, QUrl(QStringLiteral("file:///etc/hostname")));
    EXPECT_TRUE(sheet.toByteArray().isEmpty());
    const auto asked = [&](const char* path) { return std::count(server.requested.begin(), server.requested.end(), QByteArray(path)); };
    EXPECT_EQ(asked("/logo.png"), 1);
    // The two refused pictures and the style sheet added no requests.
    EXPECT_EQ(server.requested.size(), 3u) << "the host, the page and its one picture";
}

TEST_F(AdPanelTest, UnreachableOrSilentServerKeepsTheSidePictureWithoutAMessage) {
    struct Case { const char* name; bool stop; bool silent; };
    // A stopped server refuses the connection; a silent one lets the 400 ms timeout run out. Both
    // must end in the single state 11.
    for (const Case c : {Case{"stopped server", true, false}, Case{"time-out", false, true}}) {
        states->clear();
        PageServer server;
        server.silent = c.silent;
        SetAdHost(server.Host().toStdString());
        if (c.stop) server.Stop();
        ad->StartAdPanel(QString());
        // 5 s is well above the 400 ms timeouts.
        ASSERT_TRUE(testing::WaitFor([&] { return !states->empty(); }, 5000)) << c.name;
        EXPECT_EQ(*states, std::vector<int>{11}) << c.name;
        EXPECT_FALSE(ad->WebBrowser1().View().isVisible()) << c.name;
        EXPECT_TRUE(side->isVisible()) << c.name;
        EXPECT_TRUE(dialogs().shown().empty()) << c.name;
    }
}

TEST_F(AdPanelTest, NoUsableAdHostSendsNothing) {
    PageServer server;
    // The port is read back through QUrl so it can be put into malformed addresses.
    const std::string port = std::to_string(QUrl(QStringLiteral("http://") + server.Host()).port());
    // Each text is an unusable AdHost: empty, a line break only, with a scheme, with a path, with
    // user info, with a space before the colon; the last pass removes the file altogether.
    for (const std::string& text : {std::string(), std::string("\r\n"), std::string("http://127.0.0.1:" + port),
                                    std::string("127.0.0.1:" + port + "/x"), std::string("user@127.0.0.1:" + port),
                                    std::string("127.0.0.1 :" + port)}) {
        SetAdHost(text);
        ad->StartAdPanel(QStringLiteral("/ad01.htm"));
    }
    std::filesystem::remove(app() / "config" / "adhost.ini");
    ad->StartAdPanel(QStringLiteral("/ad01.htm"));
    // Gives any stray request 300 ms to reach the server before the checks.
    QTest::qWait(300);
    EXPECT_TRUE(server.requested.empty());
    EXPECT_TRUE(states->empty());
    EXPECT_TRUE(side->isVisible());
    EXPECT_TRUE(dialogs().shown().empty());
}

bool BrowserModuleLoaded() {
    // RTLD_NOLOAD returns a handle only when the module is already in the process and never loads
    // it.
    void* handle = ::dlopen(KIWARO_AD_BROWSER_MODULE, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) ::dlclose(handle);  // only drops the count NOLOAD added
    return handle != nullptr;
}

// The browser and the request are made only for an AdHost, by their module loaded then, and then
// lie where the picture lies among the controls: under those made after it, as if made with the panel.
TEST_F(ShellTest, BrowserIsMadeOnlyForAnAdHostAndLiesUnderLaterControls) {
    QWidget panel;
    auto* side = new PictureBox(&panel);
    side->SetPicture(QImage(200, 400, QImage::Format_RGB32));
    side->move(600, 0);
    // ctest runs each test alone; run all at once, an earlier test has loaded it already.
    const bool loadedBefore = BrowserModuleLoaded();
    AdPanel ad(*side);
    auto* later = new QWidget(&panel);  // a control made after the panel, over the picture's corner
    later->setGeometry(700, 300, 100, 100);
    panel.resize(800, 600);
    panel.show();

    ad.StartAdPanel(QStringLiteral("/ad01.htm"));
    EXPECT_TRUE(panel.findChildren<QTextBrowser*>().isEmpty()) << "no AdHost, yet a browser was made";
    EXPECT_TRUE(side->isVisible());
    ad.AdStateChanged(11);
    EXPECT_TRUE(side->isVisible());
    // Only meaningful when no earlier test in the same process loaded the module.
    if (!loadedBefore) {
        EXPECT_FALSE(BrowserModuleLoaded()) << "loaded without an AdHost";
    }

    PageServer server;
    server.pages["/ad01.htm"] = "<p>ad</p>";
    testing::WriteBytes(app() / "config" / "adhost.ini", server.Host().toStdString());
    ad.StartAdPanel(QStringLiteral("/ad01.htm"));
    EXPECT_TRUE(BrowserModuleLoaded());
    ASSERT_EQ(panel.findChildren<QTextBrowser*>().size(), 1);
    QTextBrowser* browser = panel.findChildren<QTextBrowser*>().front();
    EXPECT_EQ(browser->objectName(), QStringLiteral("WebBrowser1"));
    ASSERT_TRUE(testing::WaitFor([&] { return browser->isVisible(); }, 5000));
    EXPECT_FALSE(side->isVisible());
    EXPECT_EQ(browser->geometry(), side->geometry());
    // Siblings stack in creation order, so the browser must sit before the later widget, and the
    // later widget must be on top at a point inside both.
    const QObjectList order = panel.children();  // back to front
    EXPECT_LT(order.indexOf(browser), order.indexOf(later)) << "the browser covers a control made after the picture";
    EXPECT_EQ(panel.childAt(750, 350), later);
}

TEST(HttpAddress, OnlyBareHostsPortsAndPaths) {
    struct Case { const char* address; const char* url; };
    for (const Case c : {Case{"ads.example.org", "http://ads.example.org/"}, Case{"127.0.0.1:8080/ad01.htm", "http://127.0.0.1:8080/ad01.htm"},
                         Case{"host/ad06.htm", "http://host/ad06.htm"}, Case{"", ""}, Case{"file:///etc/passwd", ""},
                         Case{"https://x", ""}, Case{"a b", ""}, Case{"x:99999", ""}, Case{"u@x", ""}, Case{"-x", ""}}) {
        EXPECT_EQ(web::HttpAddress(QString::fromUtf8(c.address)).toString(), QString::fromUtf8(c.url)) << c.address;
    }
}

}  // namespace
}  // namespace kiwaro::shell
