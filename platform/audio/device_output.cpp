// The sound device through Qt Multimedia: a QAudioSink in pull mode on a thread of its own. A
// module of its own, loaded when the program first opens the device (device_module.cpp): Qt
// Multimedia and the sound libraries under it stay out of the program's start.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <algorithm>
#include <vector>

#include "platform/audio/device_module.h"
#include "platform/audio/mixer.h"
#include "platform/audio/output.h"

namespace kiwaro::audio {
namespace {

MixFunction mixer = nullptr;  // the program's mixer, handed over when the device opens

// Qt's PulseAudio sink pulls one 20 ms period at a time and writes only whole periods, while
// the server holds playback back until its pre-buffer is full: two periods are the least that
// both fills it and keeps the device running. A voice is heard some 20 to 40 ms after its call.
constexpr int kBufferFrames = 4 * kMixerRate / 50;

// Hands the sink the mix: always the full request, silence when nothing plays.
class MixDevice : public QIODevice {
public:
    explicit MixDevice(QAudioFormat::SampleFormat format) : format_(format) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return kBufferFrames * BytesPerFrame() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxlen) override {
        const std::size_t frames = static_cast<std::size_t>(maxlen / BytesPerFrame());
        if (frames == 0) return 0;
        if (format_ == QAudioFormat::Float) {
            mixer(reinterpret_cast<float*>(data), frames);
        } else {
            mix_.resize(frames * kMixerChannels);
            mixer(mix_.data(), frames);
            auto* out = reinterpret_cast<qint16*>(data);
            for (std::size_t i = 0; i < mix_.size(); ++i) out[i] = static_cast<qint16>(mix_[i] * 32767.0f);
        }
        return static_cast<qint64>(frames) * BytesPerFrame();
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    int BytesPerFrame() const { return kMixerChannels * (format_ == QAudioFormat::Float ? 4 : 2); }

    QAudioFormat::SampleFormat format_;
    std::vector<float> mix_;
};

class DeviceOutput : public Output {
public:
    DeviceOutput() { thread_.start(); }
    ~DeviceOutput() override {
        if (owner_) {
            QMetaObject::invokeMethod(owner_, [this] {
                if (sink_) sink_->stop();
                delete sink_;
                delete device_;
                delete owner_;
            }, Qt::BlockingQueuedConnection);
        }
        thread_.quit();
        thread_.wait();
    }

    // Opens the default device on the output thread; false when none can play.
    bool Open() {
        owner_ = new QObject;
        owner_->moveToThread(&thread_);
        bool ok = false;
        QMetaObject::invokeMethod(owner_, [this, &ok] { ok = OpenHere(); }, Qt::BlockingQueuedConnection);
        return ok;
    }

private:
    bool OpenHere() {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) return false;
        QAudioFormat format;
        format.setSampleRate(kMixerRate);
        format.setChannelCount(kMixerChannels);
        format.setSampleFormat(QAudioFormat::Float);
        if (!device.isFormatSupported(format)) format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) return false;
        device_ = new MixDevice(format.sampleFormat());
        sink_ = new QAudioSink(device, format);
        sink_->setBufferSize(format.bytesForFrames(kBufferFrames));
        sink_->start(device_);
        return sink_->error() == QAudio::NoError && sink_->state() != QAudio::StoppedState;
    }

    QThread thread_;
    QObject* owner_ = nullptr;  // lives on thread_; the sink and its device are made there too
    QAudioSink* sink_ = nullptr;
    MixDevice* device_ = nullptr;
};

}  // namespace

}  // namespace kiwaro::audio

extern "C" __attribute__((visibility("default"))) kiwaro::audio::Output* kiwaro_open_sound_device(
    kiwaro::audio::MixFunction mix) {
    using namespace kiwaro::audio;
    if (QCoreApplication::instance() == nullptr || mix == nullptr) return nullptr;
    mixer = mix;
    auto output = std::make_unique<DeviceOutput>();
    if (!output->Open()) return nullptr;
    return output.release();
}
