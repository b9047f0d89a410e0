// What a hostile advertisement server costs the window's thread and the memory: the panel's two
// controls (the request and the page view, as the menu and the lesson windows use them) against a
// server on 127.0.0.1 that sends endless or trickling headers, scan-bomb pictures within every
// size limit, tables of huge spans and endless bodies. For each: the longest the window's thread
// did not answer (the goal is 100 ms) and how much the resident memory grew.
// Also the photo: a scan-bomb JPEG and pictures at the bounds, loaded as the lesson window does.
// Usage: bench_ad_server [seconds a case]   (default 6)
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/failure/failure.h"
#include "platform/web/web.h"
#include "shell/toolkit/picture_box.h"
#include "tests/support/scan_bomb.h"

namespace {

using namespace kiwaro;

double Ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

bool SendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// An HTTP server on its own threads, so that its work is not the window's. Each path answers
// with a fixed response, or with one of the endless kinds below; every connection ends when the
// client goes or the server stops.
class HostileServer {
public:
    HostileServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 64);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        accepting_ = std::thread([this] { Accept(); });
    }
    ~HostileServer() {
        stop_ = true;
        accepting_.join();
        for (std::thread& t : connections_) t.join();
        ::close(listener_);
    }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    std::map<std::string, std::string> fixed;  // path -> whole response; set before any request

private:
    void Accept() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd >= 0) connections_.emplace_back([this, fd] { Serve(fd); });
        }
    }
    void Serve(int fd) {
        std::string request;
        char buffer[4096];
        while (!stop_ && request.find("\r\n\r\n") == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        const std::size_t space = request.find(' ');
        const std::string path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
        const auto it = fixed.find(path);
        if (it != fixed.end()) {
            SendAll(fd, it->second);
        } else if (path == "/headers/one-endless-line") {
            Endless(fd, "HTTP/1.1 200 OK\r\nX-Advert: ", std::string(16 << 10, 'a'), 0);
        } else if (path == "/headers/endless-lines") {
            std::string lines;
            for (int i = 0; i < 1000; ++i) lines += "X-Advert-" + std::to_string(i) + ": b\r\n";
            Endless(fd, "HTTP/1.1 200 OK\r\n", lines, 0);
        } else if (path == "/headers/trickle") {
            Endless(fd, "HTTP/1.1 200 OK\r\nX-Advert: ", "a", 20);
        } else if (path == "/endless-body") {
            Endless(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n", std::string(16 << 10, 'x'), 0);
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    // `head`, then `part` again and again (every `pauseMs`, or as fast as the client reads).
    void Endless(int fd, const std::string& head, const std::string& part, int pauseMs) {
        if (!SendAll(fd, head)) return;
        while (!stop_) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            if (!SendAll(fd, part)) return;
            if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread accepting_;
    std::vector<std::thread> connections_;
};

std::string Response(const std::string& type, const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body.toStdString();
}

// The window thread's own processor time, which a busy machine does not stretch.
double ThreadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The longest gap between the window thread's turns while `start` runs and `seconds` pass: a
// 5 ms timer that finds itself late measures it, as a click would wait. Beside it, the most
// processor time the window's thread spent in one such gap: on a machine shared with other work
// the gap also holds the time the thread waited for a processor.
struct Outcome {
    double worstMs = 0;
    double worstCpuMs = 0;
    long grewKb = 0;
};

Outcome Watch(const std::function<void()>& start, double seconds) {
    const long before = ResidentKb();
    long peak = before;
    Outcome o;
    QElapsedTimer since;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    double cpuSince = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        o.worstMs = std::max(o.worstMs, Ms(since) - 5);
        const double cpu = ThreadCpuMs();
        o.worstCpuMs = std::max(o.worstCpuMs, cpu - cpuSince);
        cpuSince = cpu;
        peak = std::max(peak, ResidentKb());
        since.restart();
    });
    QElapsedTimer t;
    t.start();
    const double cpuStart = ThreadCpuMs();
    start();
    o.worstMs = std::max(o.worstMs, Ms(t));
    o.worstCpuMs = ThreadCpuMs() - cpuStart;
    cpuSince = ThreadCpuMs();
    since.start();
    tick.start(5);
    while (t.elapsed() < seconds * 1000) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        o.worstMs = std::max(o.worstMs, Ms(turn));
    }
    tick.stop();
    o.grewKb = std::max(0L, peak - before);
    return o;
}

void BenchServer(double seconds) {
    HostileServer server;
    // Scan bombs within every size limit: 1600 x 1200 pictures (1.9 M pixels, under the 2 M
    // pixel cap) whose files stay under the 2 MB cap, as many scans as that leaves.
    QImage picture(1600, 1200, QImage::Format_RGB32);
    picture.fill(qRgb(200, 60, 40));
    const QByteArray plain = testing::ScanBomb(picture, 0);
    const QByteArray one = testing::ScanBomb(picture, 11);
    const int perScan = std::max<int>(1, static_cast<int>(one.size() - plain.size()));
    const int scans = std::min(20000, static_cast<int>(((2 << 20) - plain.size()) / perScan));
    const QByteArray bomb = testing::ScanBomb(picture, scans);
    QByteArray pictures = "<p>";
    for (int i = 0; i < 32; ++i) {
        const std::string path = "/bomb" + std::to_string(i) + ".jpg";
        server.fixed[path] = Response("image/jpeg", bomb);
        pictures += "<img src=\"" + QByteArray::fromStdString(path) + "\">";
    }
    server.fixed["/bombs.htm"] = Response("text/html", pictures);
    server.fixed["/colspan.htm"] = Response("text/html", "<table>" + QByteArray("<tr><td colspan=\"20000\">x").repeated(100) + "</table>");
    server.fixed["/rowspan.htm"] =
        Response("text/html", "<table><tr>" + QByteArray("<td rowspan=\"65535\" colspan=\"65535\">x").repeated(130) + "</table>");
    server.fixed["/ordinary.htm"] = Response("text/html", "<p>识字乐园</p><img src=\"/ordinary.jpg\">");
    server.fixed["/ordinary.jpg"] = Response("image/jpeg", plain);

    std::printf("a hostile ad server (%s; %d-scan pictures of %lld bytes, 1600 x 1200)\n", qPrintable(server.Host()), scans,
                static_cast<long long>(bomb.size()));
    std::printf("  %-40s %12s %12s %12s\n", "what the server sends", "longest wait", "(its CPU)", "memory grew");
    struct Case {
        const char* name;
        const char* path;
        bool page;  // the page view; else the request object
    };
    for (const Case& c : {Case{"warming up: an ordinary page and picture", "/ordinary.htm", true},
                          Case{"an ordinary page and picture", "/ordinary.htm", true},
                          Case{"headers: one endless line", "/headers/one-endless-line", true},
                          Case{"headers: endless lines", "/headers/endless-lines", true},
                          Case{"headers: trickling, never ending", "/headers/trickle", true},
                          Case{"request: headers, one endless line", "/headers/one-endless-line", false},
                          Case{"request: headers, endless lines", "/headers/endless-lines", false},
                          Case{"32 scan-bomb pictures", "/bombs.htm", true},
                          Case{"100 rows of colspan=20000", "/colspan.htm", true},
                          Case{"130 cells of rowspan/colspan=65535", "/rowspan.htm", true},
                          Case{"an endless body", "/endless-body", true}}) {
        QWidget panel;
        panel.resize(200, 400);
        auto* view = new web::PageView(&panel);
        view->resize(200, 400);
        view->SetTimeout(5000);
        panel.show();
        web::Transfer transfer;
        transfer.SetTimeout(5000);
        const QString address = server.Host() + QString::fromLatin1(c.path);
        const Outcome o = Watch([&] { c.page ? view->Navigate(address) : transfer.Execute(address); }, seconds);
        std::printf("  %-40s %9.1f ms %9.1f ms %9ld KB\n", c.name, o.worstMs, o.worstCpuMs, o.grewKb);
        std::fflush(stdout);
    }
}

void BenchPhotos(const QTemporaryDir& dir) {
    std::printf("photos loaded as the lesson window loads them (fit into its 98 x 78 box)\n");
    struct Case {
        const char* name;
        QSize size;
        int scans;
    };
    for (const Case& c : {Case{"20,000 scans, 640 x 480 (733 KB kind)", {640, 480}, 20000},
                          Case{"at the scan limit: 100 scans, 640 x 480", {640, 480}, 100},
                          Case{"at the work bound: 16 scans, 4096 x 4096", {4096, 4096}, 16}}) {
        QImage picture(c.size, QImage::Format_RGB32);
        picture.fill(qRgb(90, 160, 220));
        const QByteArray bytes = testing::ScanBomb(picture, c.scans);
        const std::string path = dir.filePath(QStringLiteral("photo.jpg")).toStdString();
        std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
        QElapsedTimer t;
        t.start();
        QString outcome = QStringLiteral("shown");
        try {
            shell::LoadPictureFile(path, QSize(98, 78));
        } catch (const Failure&) {
            outcome = QStringLiteral("refused");
        }
        std::printf("  %-42s %8lld bytes %9.1f ms  %s\n", c.name, static_cast<long long>(bytes.size()), Ms(t), qPrintable(outcome));
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 6;
    QTemporaryDir dir;
    BenchPhotos(dir);
    BenchServer(seconds);
    return 0;
}
