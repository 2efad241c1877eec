// The video control through the plug-in's C interface, as its host uses it,
// on a loopback-only network: the stream URL, what the interface refuses,
// and what a camera that refuses or never answers leaves on the screen,
// while every call returns at once.

#include "vidra/StreamUrl.h"
#include "vidra/VidraApi.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>

#include <poll.h>

namespace {

// A camera that takes the connection and never says a word.
class SilentCamera {
public:
    explicit SilentCamera(uint16_t port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 && ::listen(fd_, 8) == 0;
    }
    ~SilentCamera() { ::close(fd_); }
    int fd() const { return fd_; }
    SilentCamera(const SilentCamera&) = delete;
    SilentCamera& operator=(const SilentCamera&) = delete;
    bool listening() const { return listening_; }

private:
    int fd_ = -1;
    bool listening_ = false;
};

// A camera whose RTSP port answers every connection with noise.
class NoisyCamera {
public:
    explicit NoisyCamera(uint16_t port) : camera_(port)
    {
        serving_ = std::thread([this] { serve(); });
    }
    ~NoisyCamera()
    {
        stop_ = true;
        serving_.join();
    }
    NoisyCamera(const NoisyCamera&) = delete;
    NoisyCamera& operator=(const NoisyCamera&) = delete;

private:
    void serve()
    {
        std::mt19937 random(7);
        while (!stop_) {
            pollfd waiting{camera_.fd(), POLLIN, 0};
            if (::poll(&waiting, 1, 50) != 1)
                continue;
            const int peer = ::accept(camera_.fd(), nullptr, nullptr);
            if (peer < 0)
                continue;
            char noise[4096];
            for (int i = 0; i < 16 && !stop_; ++i) {
                for (char& c : noise)
                    c = static_cast<char>(random());
                if (::send(peer, noise, sizeof noise, MSG_NOSIGNAL) <= 0)
                    break;
            }
            ::close(peer);
        }
    }

    SilentCamera camera_;
    std::atomic<bool> stop_{false};
    std::thread serving_;
};

constexpr uint16_t kSilentPort = 15554;

}  // namespace

class VidraControlTest : public QObject {
    Q_OBJECT
    void* library = nullptr;
    VidraCreateControlFn create = nullptr;
    VidraInvokeFn invoke = nullptr;

    QWidget* newControl(QWidget* parent)
    {
        auto* control = static_cast<QWidget*>(create(VIDRA_CONTROL_CLSID, parent));
        control->resize(420, 400);
        return control;
    }
    int32_t open(QWidget* control, const char* address, int16_t stream)
    {
        const VidraArgument arguments[2] = {{VidraArgument::Text, address, 0}, {VidraArgument::Int16, nullptr, stream}};
        return invoke(control, kVidraOpenStream, arguments, 2);
    }
    int32_t close(QWidget* control) { return invoke(control, kVidraCloseStream, nullptr, 0); }

private slots:
    void initTestCase()
    {
        library = dlopen(VIDRA_LIBRARY_PATH, RTLD_NOW);
        QVERIFY2(library != nullptr, dlerror());
        // The version first, then the members through the table the host uses.
        auto version = reinterpret_cast<VidraInterfaceVersionFn>(dlsym(library, VIDRA_INTERFACE_VERSION_SYMBOL));
        auto table = reinterpret_cast<VidraGetInterfaceFn>(dlsym(library, VIDRA_GET_INTERFACE_SYMBOL));
        QVERIFY(version != nullptr && table != nullptr);
        QCOMPARE(version(), uint32_t(VIDRA_INTERFACE_VERSION));
        const VidraInterface* members = table();
        QVERIFY(members != nullptr);
        QCOMPARE(members->size, uint32_t(sizeof(VidraInterface)));
        QCOMPARE(members->version, uint32_t(VIDRA_INTERFACE_VERSION));
        create = members->createControl;
        invoke = members->invoke;
        QVERIFY(create != nullptr && invoke != nullptr);
        // The bare entry points stay for callers of the first interface.
        QCOMPARE(reinterpret_cast<void*>(create), dlsym(library, VIDRA_CREATE_CONTROL_SYMBOL));
        QCOMPARE(reinterpret_cast<void*>(invoke), dlsym(library, VIDRA_INVOKE_SYMBOL));
    }
    void init() { unsetenv("VIDRA_URL"); }

    void urlFollowsStreamNumberAndPattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("stream");
        QTest::addColumn<QString>("url");
        QTest::newRow("0 main") << "" << 0 << "rtsp://10.77.0.11:554/main";
        QTest::newRow("4 main") << "" << 4 << "rtsp://10.77.0.11:554/main";
        QTest::newRow("1 sub") << "" << 1 << "rtsp://10.77.0.11:554/sub";
        QTest::newRow("5 sub") << "" << 5 << "rtsp://10.77.0.11:554/sub";
        QTest::newRow("other numbers main") << "" << 7 << "rtsp://10.77.0.11:554/main";
        QTest::newRow("own pattern") << "rtsp://admin@{address}/ch{number}?s={stream}&x={address}" << 5
                                     << "rtsp://admin@10.77.0.11/ch5?s=sub&x=10.77.0.11";
        QTest::newRow("unknown braces kept") << "rtsp://{address}/{main}%s%n{" << 0 << "rtsp://10.77.0.11/{main}%s%n{";
    }
    void urlFollowsStreamNumberAndPattern()
    {
        QFETCH(QString, pattern);
        QFETCH(int, stream);
        QFETCH(QString, url);
        if (!pattern.isEmpty())
            setenv("VIDRA_URL", pattern.toUtf8().constData(), 1);
        QCOMPARE(QString::fromStdString(vidra::StreamUrl("10.77.0.11", stream)), url);
    }

    void passwordInTheUrlIsNeitherShownNorLogged()
    {
        QCOMPARE(QString::fromStdString(vidra::UrlWithoutPassword("rtsp://admin:p@ss@10.0.0.1:554/main?u=a:b@c")),
                 QStringLiteral("rtsp://admin:***@10.0.0.1:554/main?u=a:b@c"));
        QCOMPARE(QString::fromStdString(vidra::UrlWithoutPassword("rtsp://admin@10.0.0.1/ch1")),
                 QStringLiteral("rtsp://admin@10.0.0.1/ch1"));
        QCOMPARE(QString::fromStdString(vidra::UrlWithoutPassword("rtsp://10.0.0.1:554/x@y:z")),
                 QStringLiteral("rtsp://10.0.0.1:554/x@y:z"));

        QTemporaryDir folder;
        const QString log = folder.filePath(QStringLiteral("vidra.log"));
        setenv("VIDRA_LOG", log.toUtf8().constData(), 1);
        setenv("VIDRA_URL", "rtsp://viewer:Se3cret@{address}:554/{stream}", 1);
        QWidget parent;
        QWidget* control = newControl(&parent);
        parent.show();
        QCOMPARE(open(control, "127.0.0.1", 0), 0);
        QCOMPARE(control->accessibleDescription(), QStringLiteral("Connecting to rtsp://viewer:***@127.0.0.1:554/main"));
        QTRY_VERIFY_WITH_TIMEOUT(control->accessibleDescription().startsWith(QStringLiteral("No stream from")), 3000);
        QVERIFY(!control->accessibleDescription().contains(QStringLiteral("Se3cret")));
        QCOMPARE(close(control), 0);
        unsetenv("VIDRA_LOG");
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY2(written.contains("url=rtsp://viewer:***@127.0.0.1:554/main"), written.constData());
        QVERIFY2(!written.contains("Se3cret"), written.constData());
    }

    void interfaceRefusesWhatItDoesNotKnow()
    {
        QCOMPARE(create("{00000000-0000-0000-0000-000000000000}", nullptr), nullptr);
        QCOMPARE(create(nullptr, nullptr), nullptr);
        QWidget parent;
        QWidget* control = newControl(&parent);
        QCOMPARE(close(control), int32_t(kVidraOk));  // before any OpenStream
        QCOMPARE(control->accessibleDescription(), QString());
        QCOMPARE(invoke(control, 40, nullptr, 0), int32_t(kVidraUnknownMember));
        const VidraArgument one[1] = {{VidraArgument::Text, "10.0.0.1", 0}};
        QCOMPARE(invoke(control, kVidraOpenStream, one, 1), int32_t(kVidraBadArguments));
        const VidraArgument swapped[2] = {{VidraArgument::Int16, nullptr, 0}, {VidraArgument::Text, "10.0.0.1", 0}};
        QCOMPARE(invoke(control, kVidraOpenStream, swapped, 2), int32_t(kVidraBadArguments));
        QCOMPARE(invoke(control, kVidraCloseStream, one, 1), int32_t(kVidraBadArguments));
        QCOMPARE(invoke(nullptr, kVidraCloseStream, nullptr, 0), int32_t(kVidraNoControl));
        QCOMPARE(control->accessibleDescription(), QString());
    }

    void refusedCameraShowsWhyAndCallsReturnAtOnce()
    {
        QWidget parent;
        QWidget* control = newControl(&parent);
        parent.show();
        QElapsedTimer call;
        call.start();
        QCOMPARE(open(control, "127.0.0.1", 0), 0);
        QVERIFY2(call.elapsed() < 100, "OpenStream must not wait for the camera");
        QVERIFY(control->accessibleDescription().startsWith(QStringLiteral("Connecting to 127.0.0.1")));
        QTRY_VERIFY_WITH_TIMEOUT(control->accessibleDescription().startsWith(QStringLiteral("No stream from 127.0.0.1")),
                                 3000);
        QVERIFY2(control->accessibleDescription().contains(QStringLiteral("refused")),
                 qPrintable(control->accessibleDescription()));
        QCOMPARE(close(control), 0);
        QCOMPARE(control->accessibleDescription(), QString());
    }

    void silentCameraCountsAsNotAnsweringWhileTheWindowLives()
    {
        SilentCamera camera(kSilentPort);
        QVERIFY(camera.listening());
        setenv("VIDRA_URL", "rtsp://{address}:15554/{stream}", 1);
        QWidget parent;
        QWidget* control = newControl(&parent);
        parent.show();
        int ticks = 0;
        QTimer heartbeat;
        connect(&heartbeat, &QTimer::timeout, [&ticks] { ++ticks; });
        heartbeat.start(50);
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(open(control, "127.0.0.1", 1), 0);
        QTRY_COMPARE_WITH_TIMEOUT(control->accessibleDescription(), QStringLiteral("No answer from 127.0.0.1"), 9000);
        QVERIFY2(waited.elapsed() >= 2900, "gave up on a silent camera too soon");
        // The window kept running all the while.
        QVERIFY2(ticks >= waited.elapsed() / 50 / 2, qPrintable(QString::number(ticks)));
    }

    void noiseInsteadOfAStreamIsNamedAndTheControlLives()
    {
        NoisyCamera camera(kSilentPort);
        setenv("VIDRA_URL", "rtsp://{address}:15554/{stream}", 1);
        QWidget parent;
        QWidget* control = newControl(&parent);
        parent.show();
        QCOMPARE(open(control, "127.0.0.1", 0), 0);
        QTRY_VERIFY_WITH_TIMEOUT(control->accessibleDescription().startsWith(QStringLiteral("No stream from 127.0.0.1: ")),
                                 9000);
        // Still a working control: it opens the next stream as before.
        QCOMPARE(open(control, "127.0.0.1", 1), 0);
        QVERIFY(control->accessibleDescription().startsWith(QStringLiteral("Connecting to")));
        QCOMPARE(close(control), 0);
    }

    void closingAndDestroyingWhileConnectingLeavesNothingBehind()
    {
        SilentCamera camera(kSilentPort);
        setenv("VIDRA_URL", "rtsp://{address}:15554/{stream}", 1);
        auto* parent = new QWidget;
        QPointer<QWidget> control = newControl(parent);
        QCOMPARE(open(control, "127.0.0.1", 0), 0);
        QCOMPARE(close(control), 0);
        QCOMPARE(open(control, "127.0.0.1", 4), 0);
        QCOMPARE(open(control, "127.0.0.1", 5), 0);  // a second open replaces the first
        QTest::qWait(200);
        QElapsedTimer destroying;
        destroying.start();
        delete parent;
        QVERIFY(control.isNull());
        QVERIFY2(destroying.elapsed() < 100, "destroying the control must not wait for its threads");
        // The threads give up on their own; a sanitizer build catches any
        // touch of the control after this point.
        QTest::qWait(6000);
    }
};

QTEST_MAIN(VidraControlTest)
#include "VidraControlTest.moc"
