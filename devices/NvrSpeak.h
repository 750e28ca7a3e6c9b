#pragma once
// The return channel of a talk with an NVR: the recorder first sends its
// audio parameters as an XML text, then audio packets. The main window keeps
// one decoder for it; these operations parse the parameters and replace,
// feed and drop that decoder. They are templates over the decoder class so
// tests can count what a fake decoder is given.
#include <memory>
#include <string>

#include "core/Log.h"
#include "sys/WinTypes.h"

struct NvrSpeakParams {
  int audioType = 0;  // 0 G.711, 1 AAC
  int sampleRate = 8000;
  int bitsPerSample = 16;
  int channels = 1;
};

// Reads every root/MESSAGE_BODY/RA_START_RESPONSE element (later ones
// override earlier ones). 0, or -1 when the text is not XML.
int ParseNvrSpeakParam(const char* xml, NvrSpeakParams* params);

// CLumoraDlg::OnNVRSpeakParam: a new decoder (`create`, null when it cannot
// be made) replaces the old one and is opened; 0 when it opened, the open's
// result otherwise (the decoder is kept), -1 for a text that is not XML, -3
// without a decoder.
template <typename Codec, typename Create, typename Open>
int OnNVRSpeakParam(std::unique_ptr<Codec>& codec, const char* text, Create create, Open open) {
  NvrSpeakParams p;
  if (ParseNvrSpeakParam(text, &p) != 0) {
    WriteLog(6, "OnNVRSpeakParam(): xml parse failed. xml=%s", text ? text : "");
    return -1;
  }
  codec.reset();
  codec = create();
  if (!codec) {
    WriteLog(6, "OnNVRSpeakParam(): new audiocodec failed.");
    return -3;
  }
  codec->m_nAudioType = p.audioType;
  codec->m_nSampleRate = p.sampleRate;
  codec->m_nBitsPerSample = p.bitsPerSample;
  codec->m_nChannels = p.channels;
  const int result = open(*codec);
  if (result != 0) WriteLog(6, "OnNVRSpeakParam(): m_pAudioCodec OpenDec failed.");
  else
    WriteLog(6,
             "OnNVRSpeakParam(): m_pAudioCodec OpenDec success. audio_type=%d, samplerate=%d, bitspersample=%d, "
             "channels=%d",
             p.audioType, p.sampleRate, p.bitsPerSample, p.channels);
  return result;
}

// The null-decoder line is written once per run of dropped packets, not
// once per packet (about 50 a second).
template <typename Codec>
int OnNVRSpeakMediaData(Codec* codec, const BYTE* data, long length, bool* nullLogged) {
  if (codec) {
    *nullLogged = false;
    codec->InputData(data, static_cast<int>(length));
    return 0;
  }
  if (!*nullLogged) WriteLog(6, "OnNVRSpeakMediaData(): m_pAudioCodec is null,but recv nvr speak media data.");
  *nullLogged = true;
  return 0;
}

template <typename Codec>
int ResetNVRSpeak(std::unique_ptr<Codec>& codec, int on) {
  if (on == 0) codec.reset();
  return 0;
}
