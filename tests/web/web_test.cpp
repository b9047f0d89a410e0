// The advertisement page view against hostile servers on 127.0.0.1: pages too deep or too big
// to lay out, pictures naming local files and FIFOs, endless bodies and oversized pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/web/page_bounds.h"
#include "platform/web/web.h"
#include "tests/support/scan_bomb.h"

namespace kiwaro::web {
namespace {

// Gives every test the one QApplication, reusing an existing qApp. argc and argv are static
// because QApplication keeps using them for its whole life.
QApplication& App() {
    static int argc = 1;
    static char name[] = "web_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qApp ? static_cast<QApplication*>(qApp) : new QApplication(argc, argv);
    return *app;
}

// Polls done every 10 ms while QTest::qWait runs the event loop, so sockets and the view make
// progress; the last call decides, so a condition met at the deadline still counts.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) QTest::qWait(10);
    return done();
}

QByteArray Repeat(const QByteArray& part, int times) { return part.repeated(times); }

// Encodes a solid-colour picture as PNG in memory, ready to serve.
QByteArray Png(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    image.save(&buffer, "PNG");
    return bytes;
}

// An HTTP server on 127.0.0.1: each path answers with its page, or, for "/endless", with a body
// that never ends, and for "/endless-header-line" and "/endless-header-lines" with headers that
// never end, sent as fast as the client takes them.
class HostileServer : public QObject {
public:
    HostileServer() {
        // Listening without a port lets the system pick a free one, which Host reports; each
        // socket is answered on each readyRead.
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
            }
        });
    }
    // Host and port with no scheme, the form the tests pass to Navigate and Execute.
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }
    std::map<QByteArray, std::pair<QByteArray, QByteArray>> pages;  // path -> content type, body
    // Bytes handed to sockets by the endless answers, summed over all connections; tests reset it
    // between requests.
    qint64 endlessSent = 0;
    // Set when any endless connection is dropped.
    bool endlessClosed = false;

private:
    void Answer(QTcpSocket* socket) {
        // The request line is "METHOD path version", so the second space-separated token is the
        // path; the whole request is taken from one read.
        const QByteArray path = socket->readAll().split(' ').value(1);
        // /endless.png also gets the endless text/html body.
        const bool body = path == "/endless" || path == "/endless.png";
        if (body || path.startsWith("/endless-header-line")) {
            // 64 KiB of 'x': either an endless body or one header value that never reaches its
            // line end.
            QByteArray chunk(64 << 10, 'x');
            if (body) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n");
            } else if (path == "/endless-header-line") {
                socket->write("HTTP/1.1 200 OK\r\nX-Advert: ");
            } else {
                socket->write("HTTP/1.1 200 OK\r\n");
                // For many header lines, the chunk is 4096 complete 13-byte header lines, 53248
                // bytes.
                chunk = QByteArray("X-Advert: x\r\n").repeated(4096);
            }
            // Writes chunks while the socket is connected and under 256 KiB wait to go out, then
            // runs again whenever bytes leave. The server thus sends only as fast as the client
            // takes them, and endlessSent adds up each write.
            auto more = [this, socket, chunk] {
                while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < (256 << 10)) {
                    endlessSent += socket->write(chunk);
                }
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, more);
            connect(socket, &QTcpSocket::disconnected, this, [this] { endlessClosed = true; });
            more();
            return;
        }
        const auto it = pages.find(path);
        if (it == pages.end()) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        } else {
            // With Content-Length and Connection: close, the body ends at its stated length.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + it->second.first + "\r\nConnection: close\r\nContent-Length: " +
                          QByteArray::number(it->second.second.size()) + "\r\n\r\n" + it->second.second);
        }
        // disconnectFromHost closes only once the pending data has been written.
        socket->disconnectFromHost();
    }
    QTcpServer server_;
};

class PageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a fresh, shown 200 by 400 view with SetTimeout(3000).
        view = std::make_unique<PageView>();
        view->resize(200, 400);
        view->SetTimeout(3000);
        view->show();
    }
    void Serve(const QByteArray& path, const QByteArray& html) { server.pages[path] = {"text/html; charset=utf-8", html}; }
    // Loads the page and waits until it shows or the page on show changes; true when it shows.
    bool Load(const QByteArray& path) {
        const QString before = view->toPlainText();
        const QString wanted = QString::fromLatin1(path);
        view->Navigate(server.Host() + wanted);
        // A refused page clears the view's text, so a change of text also ends the wait; only the
        // loaded path means the page shows.
        WaitFor([&] { return view->LoadedUrl().path() == wanted || view->toPlainText() != before; }, 5000);
        return view->LoadedUrl().path() == wanted;
    }
    QApplication& app = App();  // before the server, whose socket needs the event loop
    HostileServer server;
    std::unique_ptr<PageView> view;
};

// Each case exceeds one bound of BoundedPage, which answers a refused page with an empty optional.
TEST(BoundedPage, HostilePagesAreRefused) {
    struct Case { const char* name; QByteArray html; };
    const Case cases[] = {
        {"1 MB of nested tables", Repeat("<table><tr><td>", 60000)},
        {"50,000 nested lists", Repeat("<ul><li>x", 50000)},
        {"300 x 300 table", "<table>" + Repeat("<tr>" + Repeat("<td>x", 300), 300) + "</table>"},
        {"tables seven deep", Repeat("<table><tr><td>x", 7) + Repeat("</td></tr></table>", 7)},
        {"cells without tables", Repeat("<td><p>x", 19)},
        {"deep divs", Repeat("<div>", 49)},
        {"deep inline elements", Repeat("<b><i>", 30)},
        {"many small elements", Repeat("<span>x</span>", kMaxPageElements + 1)},
        {"one huge paragraph", QByteArray(kMaxPageText + 1, 'x')},
        {"huge style sheet", "<style>" + QByteArray(kMaxPageText + 1, ' ') + "</style><p>x</p>"},
        {"huge attribute", "<p title=\"" + QByteArray(kMaxPageText + 1, 'x') + "\">x</p>"},
        {"100 rows of cells 20,000 columns wide", "<table>" + Repeat("<tr><td colspan=\"20000\">x", 100) + "</table>"},
        {"130 cells spanning 65,535 rows and columns", "<table><tr>" + Repeat("<td rowspan=\"65535\" colspan=\"65535\">x", 130)},
        {"a wide row over many empty rows", "<table><tr>" + Repeat("<td colspan=\"50\">x", 8) + Repeat("<tr>", 200) + "</table>"},
        {"a cell spanning rows far below", "<table>" + Repeat("<tr><td rowspan=\"3000\">x", 2) + "</table>"},
        {"wide cells without a table", Repeat("<td colspan=\"9999\">x", 2)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(BoundedPage(QString::fromLatin1(c.html)).has_value()) << c.name;
    }
}

// Kept pages come back rebuilt: tags closed and properly nested, attribute values double-quoted
// and escaped, names lower-cased, an attribute named 1x dropped, comments, scripts, declarations
// and processing instructions removed, and a stray < escaped.
TEST(BoundedPage, OrdinaryPagesComeBackWellFormed) {
    struct Case { const char* name; const char* html; const char* out; };
    const Case cases[] = {
        {"plain", "<html><body><p>识字乐园</p></body></html>", "<html><body><p>识字乐园</p></body></html>"},
        {"unclosed items and paragraphs", "<ul><li>a<li>b</ul><p>c<p>d", "<ul><li>a</li><li>b</li></ul><p>c</p><p>d</p>"},
        {"sloppy table", "<table><tr><td>a<td>b<tr><td>c</table>",
         "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>"},
        {"crossed tags", "<b>a<i>b</b>c</i>", "<b>a<i>b</i></b>c"},
        {"comments, scripts and declarations go", "<!DOCTYPE html><!-- <table> --><script>x<y</script><?x?>a",
         "a"},
        {"stray angle bracket", "a < b", "a &lt; b"},
        {"cells spanning rows and columns", "<table><tr><th colspan=2>a<tr><td rowspan=' 2 '>b<td>c<tr><td colspan=x>d</table>",
         "<table><tr><th colspan=\"2\">a</th></tr><tr><td rowspan=\" 2 \">b</td><td>c</td></tr><tr><td colspan=\"x\">d</td></tr></table>"},
        {"attributes rebuilt", "<a href='x\"y' onclick=go() 1x=2 TARGET=_top>k</a>",
         "<a href=\"x&quot;y\" onclick=\"go()\" target=\"_top\">k</a>"},
        {"empty elements", "<img src=a.png><br/><input value=1>x", "<img src=\"a.png\"><br><input value=\"1\"></input>x"},
        {"style sheet kept as text", "<style>p{color:red}</style><p>x", "<style>p{color:red}</style><p>x</p>"},
        {"closing a tag never opened", "</div>x</table>", "x"},
    };
    for (const Case& c : cases) {
        const auto page = BoundedPage(QString::fromUtf8(c.html));
        ASSERT_TRUE(page.has_value()) << c.name;
        EXPECT_EQ(*page, QString::fromUtf8(c.out)) << c.name;
    }
    // Up to the bounds a page is kept: six tables nested, 400 cells, 1500 elements.
    EXPECT_TRUE(BoundedPage(QString::fromLatin1(Repeat("<table><tr><td>x", 6))).has_value());
    // 20 rows of 20 cells makes 400 cells, against the refused 300 by 300 grid.
    EXPECT_TRUE(BoundedPage(QString::fromLatin1("<table>" + Repeat("<tr>" + Repeat("<td>x", 20), 20))).has_value());
    EXPECT_TRUE(BoundedPage(QString::fromLatin1(Repeat("<p>x", kMaxPageElements))).has_value());
}

TEST_F(PageViewTest, PagesTooDeepOrTooLargeToLayOutAreNotShown) {
    // 65536 copies of the 15-byte opener, 983040 bytes in all.
    Serve("/tables.htm", Repeat("<table><tr><td>", (1 << 20) / 16));
    Serve("/lists.htm", Repeat("<ul><li>", 50000));
    Serve("/grid.htm", "<table>" + Repeat("<tr>" + Repeat("<td>x", 300), 300) + "</table>");
    Serve("/fine.htm", "<p>识字乐园</p>");
    // Loads the ordinary page first each time, so the refused page has text to clear.
    for (const char* path : {"/tables.htm", "/lists.htm", "/grid.htm"}) {
        ASSERT_TRUE(Load("/fine.htm")) << qPrintable(view->LoadedUrl().toString()) << qPrintable(view->toPlainText());
        ASSERT_TRUE(view->toPlainText().contains(QStringLiteral("识字乐园")));
        EXPECT_FALSE(Load(path)) << path;
        EXPECT_TRUE(view->toPlainText().isEmpty()) << path << ": the page before is gone, nothing shows";
    }
}

// Opens of a FIFO are seen from the writing end: opening it without blocking succeeds only
// while someone has it open for reading, and closing it again lets that reader go on.
class FifoWatch {
public:
    // Makes the FIFO with mode 0600. Every 5 ms the thread opens it for writing without blocking,
    // which fails while no reader has it open, so a success means something opened the FIFO to
    // read. stop_ and opened_ are atomic because both threads use them.
    explicit FifoWatch(const std::string& path) : path_(path) {
        mkfifo(path.c_str(), 0600);
        thread_ = std::thread([this] {
            while (!stop_) {
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    opened_ = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    // Joins the thread; the watch is declared after the QTemporaryDir, so it stops before that
    // directory is removed.
    ~FifoWatch() {
        stop_ = true;
        thread_.join();
    }
    bool Opened() const { return opened_; }

private:
    std::string path_;
    std::atomic<bool> stop_{false}, opened_{false};
    std::thread thread_;
};

TEST_F(PageViewTest, LocalFilesAndFifosNamedByThePageAreNeverRead) {
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("red.png"));
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(picture));
    const std::string fifo = dir.filePath(QStringLiteral("fifo")).toStdString();
    FifoWatch watch(fifo);
    const QByteArray f = QByteArray::fromStdString(fifo);
    Serve("/local.htm", "<p>x</p><img src=\"" + picture.toUtf8() + "\"><img src=\"file://" + picture.toUtf8() +
                            "\"><img src=\"" + f + "\"><table background=\"" + f + "\"><tr><td>t</td></tr></table>" +
                            "<link rel=\"stylesheet\" href=\"" + f + "\"><p style=\"background-image:url(" + f + ")\">y</p>");
    ASSERT_TRUE(Load("/local.htm"));
    QImage shown(view->size(), QImage::Format_RGB32);
    view->render(&shown);
    // Gives the 5 ms watcher time to catch an open that rendering caused.
    QTest::qWait(100);
    EXPECT_FALSE(watch.Opened()) << "the FIFO was opened";
    int redPixels = 0;
    // A shown local picture would put pure red pixels into the render.
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) redPixels += shown.pixel(x, y) == qRgb(255, 0, 0);
    }
    EXPECT_EQ(redPixels, 0) << "the local picture shows";
    for (const QString& name : {picture, QStringLiteral("file://") + picture}) {
        const QImage got = view->document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
        EXPECT_FALSE(got.isNull()) << qPrintable(name) << ": a placeholder, so the document looks no further";
        EXPECT_LE(got.width(), 1) << qPrintable(name);
    }
}

TEST_F(PageViewTest, EndlessBodiesAreCutAtTheCap) {
    Serve("/pictured.htm", "<p>x</p><img src=\"/endless.png\">");
    // The body never ends, so the load can end only when the client hangs up, which the server
    // records in endlessClosed.
    view->Navigate(server.Host() + QStringLiteral("/endless"));
    ASSERT_TRUE(WaitFor([&] { return server.endlessClosed; }, 5000));
    QTest::qWait(50);
    EXPECT_FALSE(view->LoadedUrl().isValid());
    // Past the 1 MB cap the client hangs up; what the sockets' buffers took is all that went.
    EXPECT_LT(server.endlessSent, 48 << 20);
    // Resetting the counters makes the second bound measure only the picture's fetch.
    server.endlessSent = 0;
    server.endlessClosed = false;
    // The page itself loads; its picture /endless.png is the endless body and must be dropped
    // within four seconds.
    ASSERT_TRUE(Load("/pictured.htm"));
    ASSERT_TRUE(WaitFor([&] { return server.endlessClosed; }, 4000));
    EXPECT_LT(server.endlessSent, 48 << 20);
}

// Headers that never end: the request fails within its time, the page never shows, and the
// client stops reading long before the sockets' buffers would let the server fill memory.
TEST_F(PageViewTest, HeadersThatNeverEndAreCutOff) {
    for (const char* path : {"/endless-header-line", "/endless-header-lines"}) {
        SCOPED_TRACE(path);
        server.endlessSent = 0;
        server.endlessClosed = false;
        // Uses a Transfer with a 3000 timeout; the recorded states must be exactly one
        // kStateError, with no other state before it.
        Transfer transfer;
        transfer.SetTimeout(3000);
        std::vector<int> states;
        transfer.onStateChanged = [&](int state) { states.push_back(state); };
        transfer.Execute(server.Host() + QString::fromLatin1(path));
        ASSERT_TRUE(WaitFor([&] { return !states.empty(); }, 6000));
        EXPECT_EQ(states, std::vector<int>{kStateError});
        ASSERT_TRUE(WaitFor([&] { return server.endlessClosed; }, 2000));
        EXPECT_LT(server.endlessSent, 48 << 20);

        server.endlessClosed = false;
        // Sends the same endless headers through the view: the client must hang up and nothing may
        // load.
        view->Navigate(server.Host() + QString::fromLatin1(path));
        ASSERT_TRUE(WaitFor([&] { return server.endlessClosed; }, 6000));
        QTest::qWait(50);
        EXPECT_FALSE(view->LoadedUrl().isValid());
    }
}

TEST_F(PageViewTest, TheRequestThatIsNeverReadHoldsNoEndlessBody) {
    Transfer transfer;
    transfer.SetTimeout(1500);
    std::vector<int> states;
    transfer.onStateChanged = [&](int state) { states.push_back(state); };
    // Nothing reads this transfer's body; it must still end in a single error within its 1500
    // timeout and under the byte bound.
    transfer.Execute(server.Host() + QStringLiteral("/endless"));
    ASSERT_TRUE(WaitFor([&] { return !states.empty(); }, 5000));
    EXPECT_EQ(states, std::vector<int>{kStateError}) << "an answer that never ends never completes";
    EXPECT_LT(server.endlessSent, 48 << 20);
}

TEST_F(PageViewTest, PicturesOfAPageTogetherStayUnderTheDecodedCap) {
    // 1400 × 1400 × 4 bytes is 7,840,000; 2048 × 2048 × 4 is 16,777,216, exactly 16 MiB.
    const QByteArray big = Png({1400, 1400}, Qt::green);   // 7.5 MB decoded
    const QByteArray huge = Png({2048, 2048}, Qt::blue);   // 16 MB decoded: too big alone
    QByteArray page = "<p>x</p><img src=\"/huge.png\">";
    server.pages["/huge.png"] = {"image/png", huge};
    for (int i = 0; i < 32; ++i) {
        const QByteArray name = "/big" + QByteArray::number(i) + ".png";
        server.pages[name] = {"image/png", big};
        page += "<img src=\"" + name + "\">";
    }
    Serve("/pictures.htm", page);
    ASSERT_TRUE(Load("/pictures.htm"));
    QTextDocument* doc = view->document();
    // A placeholder of width 1 or less counts as nothing decoded.
    const auto decoded = [&](const QString& name) {
        const QImage image = doc->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
        return image.width() > 1 ? image.sizeInBytes() : 0;
    };
    qint64 total = 0;
    // Give every picture time to arrive and be decoded.
    QTest::qWait(1500);
    for (int i = 0; i < 32; ++i) total += decoded(QStringLiteral("/big%1.png").arg(i));
    EXPECT_GT(total, 0) << "some pictures show";
    // 16 MiB holds at most two of the 7,840,000-byte pictures; three would take 23,520,000.
    EXPECT_LE(total, 16 << 20);
    // The 16 MiB picture must stay a placeholder.
    EXPECT_EQ(decoded(QStringLiteral("/huge.png")), 0);
}

// Scan-bomb JPEGs within every size limit: each scan walks the whole picture, and the window
// waited seconds for each. They are refused before decoding; the ordinary picture beside them
// shows, decoded while the window goes on answering.
TEST_F(PageViewTest, ScanBombPicturesAreNeverDecoded) {
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // Passes the same 400 × 300 picture to ScanBomb, with 20000 for the bomb and 0 for the
    // ordinary one.
    server.pages["/bomb.jpg"] = {"image/jpeg", testing::ScanBomb(picture, 20000)};
    server.pages["/ordinary.jpg"] = {"image/jpeg", testing::ScanBomb(picture, 0)};
    Serve("/bombs.htm", "<p>x</p><img src=\"/bomb.jpg\"><img src=\"/ordinary.jpg\">");
    ASSERT_TRUE(Load("/bombs.htm"));
    const auto width = [&](const char* name) {
        return view->document()->resource(QTextDocument::ImageResource, QUrl(QString::fromLatin1(name))).value<QImage>().width();
    };
    // A width of 400 means the ordinary picture was decoded at full size.
    EXPECT_TRUE(WaitFor([&] { return width("/ordinary.jpg") == 400; }, 5000));
    // Allows time for any decoding of the bomb to show before it is checked.
    QTest::qWait(300);
    EXPECT_LE(width("/bomb.jpg"), 1) << "the scan bomb was decoded";
}

}  // namespace
}  // namespace kiwaro::web
