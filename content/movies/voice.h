#pragma once
// The movie's voice: the reading, then the example words, spoken by espeak-ng's pinyin voice and
// encoded as MP3 by LAME's library; the result is kept in the content cache under a hash of its inputs.
#include <QString>
#include <QStringList>
#include <filesystem>

#include "platform/swf/swf.h"

namespace kiwaro::movies {

// Tone-numbered pinyin phrases, e.g. {"mi3", "yu4 mi3", "li2 mi3"}, spoken (SpeakText), encoded
// (EncodeMp3) and kept in the cache. Throws Failure when a tool fails.
swf::DefineSound SpeakPhrases(const QStringList& phrases, std::uint16_t id, const std::filesystem::path& cache);

// What espeak-ng reads for the phrases: the phrases with pauses between them. Each phrase is
// checked to be plain pinyin before it reaches the speech engine; throws Failure when one is not.
QString VoiceText(const QStringList& phrases);

// espeak-ng's samples for that text: 16-bit little-endian mono at SpeechRate() Hz, the same
// samples for the same text however many were spoken before. Throws Failure when it cannot speak.
QByteArray SpeakText(const QString& text);
int SpeechRate();

// 16-bit little-endian mono samples at `rate` Hz as MP3: 32 kbit/s, quality 7, no tag frame;
// the same bytes as the lame command given those settings. Throws Failure when LAME refuses.
QByteArray EncodeMp3(const QByteArray& samples, int rate);

// MPEG audio frames (layer III, mono) as a DefineSound; ID3 tags and anything that is not a
// frame are left out. Throws Failure when no frame is found or the rates disagree.
swf::DefineSound SoundFromMp3(const QByteArray& mp3, std::uint16_t id);

// Every movie allocates and frees the same large buffers (the encoder's state, the samples): kept
// in the heap rather than handed back, they are reused without page faults. Once, at a program's start.
void KeepLargeBuffersInHeap();

}  // namespace kiwaro::movies
