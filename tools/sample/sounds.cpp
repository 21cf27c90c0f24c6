// Sounds made by code: footsteps, a door, the babble of the spoken lines and the theme tune.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "sample/build.h"

namespace sample {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kEffectRate = 22050, kMusicRate = 44100;

// A small fixed-seed noise source, so every build writes the same bytes.
struct Noise {
  uint32_t state;
  double Next() {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1 << 24) * 2 - 1;
  }
};

int16_t Clip(double v) { return int16_t(std::lround(std::clamp(v, -32767.0, 32767.0))); }

}  // namespace

// A heel on a wooden floor: a low thump and a short scuff of filtered noise.
std::vector<int16_t> Footstep(int which) {
  const size_t n = size_t(kEffectRate * 0.16);
  std::vector<int16_t> out(n);
  Noise noise{which == 1 ? 17u : 29u};
  const double pitch = which == 1 ? 92 : 78;
  double low = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kEffectRate;
    low += 0.18 * (noise.Next() - low);
    const double thump = std::sin(2 * kPi * pitch * t) * std::exp(-t * 38);
    const double scuff = low * std::exp(-t * 60);
    out[i] = Clip(9000 * thump + 7000 * scuff);
  }
  return out;
}

// A latch and a creaking hinge.
std::vector<int16_t> DoorSound() {
  const size_t n = size_t(kEffectRate * 0.7);
  std::vector<int16_t> out(n);
  Noise noise{5};
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kEffectRate;
    const double click = t < 0.03 ? noise.Next() * std::exp(-t * 150) : 0;
    const double f = 380 + 160 * std::sin(2 * kPi * 2.2 * t);
    const double creak = (t > 0.08 ? 1 : 0) * std::sin(2 * kPi * f * t + 3 * std::sin(2 * kPi * 31 * t)) *
                         std::exp(-(t - 0.08) * 3) * 0.6;
    out[i] = Clip(12000 * click + 5000 * creak);
  }
  return out;
}

// Three knuckle raps on a wooden door: each a sharp click over a short hollow ring.
std::vector<int16_t> Knock() {
  const double gap = 0.17, length = 0.12;
  const size_t n = size_t(kEffectRate * (2 * gap + length + 0.05));
  std::vector<int16_t> out(n, 0);
  Noise noise{41};
  for (int k = 0; k < 3; ++k) {
    const size_t s0 = size_t(kEffectRate * gap * k);
    const double level = k == 2 ? 0.8 : 1.0;
    for (size_t i = 0; i < size_t(kEffectRate * length) && s0 + i < n; ++i) {
      const double t = double(i) / kEffectRate;
      const double click = noise.Next() * std::exp(-t * 400);
      const double body =
          std::sin(2 * kPi * 180 * t) * std::exp(-t * 45) + 0.4 * std::sin(2 * kPi * 410 * t) * std::exp(-t * 70);
      out[s0 + i] = Clip(level * (9000 * click + 11000 * body));
    }
  }
  return out;
}

// A coin flicked up: a bright ring of two inharmonic partials that dies away.
std::vector<int16_t> CoinSound() {
  const size_t n = size_t(kEffectRate * 0.5);
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kEffectRate;
    const double v =
        std::sin(2 * kPi * 2630 * t) * std::exp(-t * 9) + 0.6 * std::sin(2 * kPi * 3910 * t) * std::exp(-t * 14);
    const double attack = std::min(1.0, t / 0.002);
    out[i] = Clip(7000 * attack * v);
  }
  return out;
}

// One vowel-like syllable a word, rising and falling like speech, at the speaker's pitch.
std::vector<int16_t> Voice(std::string_view text, double pitch) {
  std::vector<int16_t> out;
  size_t words = 1;
  for (char ch : text)
    if (ch == '_' || ch == ' ') ++words;
  const double syllable = 0.17;
  const size_t n = size_t(kEffectRate * syllable * double(words) + kEffectRate * 0.1);
  out.resize(n);
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kEffectRate;
    const double s = std::fmod(t, syllable) / syllable;
    const size_t word = size_t(t / syllable);
    const double envelope = word < words ? std::sin(kPi * s) : 0;
    const double f = pitch * (1 + 0.12 * std::sin(2 * kPi * (0.7 * double(word) + s * 0.5)));
    phase += 2 * kPi * f / kEffectRate;
    // A few harmonics through a moving formant give a vowel-like colour.
    const double formant = 2.5 + 1.5 * std::sin(double(word) * 1.7);
    double v = 0;
    for (int h = 1; h <= 6; ++h) v += std::sin(phase * h) / (1 + std::abs(h - formant));
    out[i] = Clip(3500 * envelope * v);
  }
  return out;
}

// A slow detective blues in C minor: walking bass, soft chords, a brushed beat and a muted
// lead, four bars at 92 beats a minute that loop.
std::vector<int16_t> ThemeTune() {
  const double beat = 60.0 / 92;
  const int bars = 4;
  const size_t frames = size_t(kMusicRate * beat * 4 * bars);
  std::vector<double> left(frames, 0), right(frames, 0);
  auto midi = [](double note) { return 440.0 * std::pow(2.0, (note - 69) / 12); };
  auto add = [&](double start, double length, double note, double level, double pan, int shape) {
    const size_t s0 = size_t(start * kMusicRate), len = size_t(length * kMusicRate);
    const double f = midi(note);
    for (size_t i = 0; i < len && s0 + i < frames; ++i) {
      const double t = double(i) / kMusicRate;
      const double ph = 2 * kPi * f * t;
      double v;
      if (shape == 0)
        v = std::sin(ph) + 0.3 * std::sin(2 * ph);  // bass
      else if (shape == 1)
        v = std::sin(ph) + 0.25 * std::sin(3 * ph) + 0.1 * std::sin(5 * ph);  // pad
      else
        v = std::sin(ph + 0.8 * std::sin(2 * ph)) * (1 + 0.05 * std::sin(2 * kPi * 5 * t));  // lead
      const double attack = std::min(1.0, t / (shape == 1 ? 0.06 : 0.01));
      const double release = std::min(1.0, (length - t) / 0.05);
      const double decay = shape == 1 ? 1.0 : std::exp(-t * (shape == 0 ? 2.5 : 1.6));
      const double a = level * v * attack * std::max(0.0, release) * decay;
      left[s0 + i] += a * (1 - pan);
      right[s0 + i] += a * (1 + pan);
    }
  };
  // Cm7 - Fm7 - Cm7 - G7, the bass walking a note a beat.
  const double walk[bars][4] = {{48, 51, 53, 55}, {53, 56, 58, 56}, {48, 51, 55, 54}, {55, 53, 50, 47}};
  const double chords[bars][4] = {{60, 63, 67, 70}, {60, 65, 68, 63}, {60, 63, 67, 70}, {59, 62, 65, 67}};
  for (int b = 0; b < bars; ++b) {
    const double t0 = b * 4 * beat;
    for (int k = 0; k < 4; ++k) add(t0 + k * beat, beat * 0.9, walk[b][k] - 12, 3600, 0.0, 0);
    for (int k = 0; k < 4; ++k) add(t0 + 0.02 * k, beat * 3.8, chords[b][k], 900, (k - 1.5) * 0.2, 1);
  }
  // The lead: a two-bar phrase answered by a second.
  struct N {
    double at, len, note;
  };
  const N lead[] = {{0.0, 1.5, 72},  {1.5, 0.5, 75},  {2.0, 1.0, 77},  {3.0, 1.0, 75}, {4.0, 1.5, 72},
                    {5.5, 0.5, 70},  {6.0, 2.0, 67},  {8.0, 1.5, 72},  {9.5, 0.5, 75}, {10.0, 1.0, 79},
                    {11.0, 1.0, 77}, {12.0, 1.0, 74}, {13.0, 1.0, 71}, {14.0, 2.0, 67}};
  for (const N& n : lead) add(n.at * beat, n.len * beat * 0.95, n.note, 2600, -0.3, 2);
  // Brushes on beats 2 and 4, a soft tick on every off-beat.
  Noise noise{11};
  for (int b = 0; b < bars * 4; ++b)
    for (int half = 0; half < 2; ++half) {
      const bool backbeat = half == 0 && b % 2 == 1;
      const double level = backbeat ? 2200 : half == 1 ? 700 : 0;
      if (level == 0) continue;
      const size_t s0 = size_t((b + 0.5 * half) * beat * kMusicRate);
      double lp = 0;
      for (size_t i = 0; i < size_t(kMusicRate * 0.12) && s0 + i < frames; ++i) {
        const double t = double(i) / kMusicRate;
        lp += 0.5 * (noise.Next() - lp);
        const double v = (noise.Next() - lp) * level * std::exp(-t * (backbeat ? 30 : 70));
        left[s0 + i] += v * 0.8;
        right[s0 + i] += v * 1.2;
      }
    }
  std::vector<int16_t> out(2 * frames);
  for (size_t i = 0; i < frames; ++i) {
    out[2 * i] = Clip(left[i]);
    out[2 * i + 1] = Clip(right[i]);
  }
  return out;
}

// The street's second track: a slow night theme of a bass and a bell-like arpeggio over
// A minor and E7, two bars at 76 beats a minute that loop.
std::vector<int16_t> NightTune() {
  const double beat = 60.0 / 76;
  const size_t frames = size_t(kMusicRate * beat * 8);
  std::vector<int16_t> out(2 * frames);
  const double roots[2] = {45, 40};
  const double arp[2][4] = {{69, 72, 76, 72}, {68, 71, 74, 71}};
  auto hz = [](double note) { return 440.0 * std::pow(2.0, (note - 69) / 12); };
  for (size_t i = 0; i < frames; ++i) {
    const double t = double(i) / kMusicRate;
    const int bar = int(t / (beat * 4)) % 2;
    const double inBeat = std::fmod(t, beat / 2);
    const int step = int(t / (beat / 2)) % 4;
    const double bass = 2600 * std::sin(2 * kPi * hz(roots[bar]) * t) * std::exp(-std::fmod(t, beat * 2) * 1.2);
    const double bell = 1400 * std::sin(2 * kPi * hz(arp[bar][step]) * inBeat) * std::exp(-inBeat * 6);
    out[2 * i] = Clip(bass + bell * 0.7);
    out[2 * i + 1] = Clip(bass + bell * 1.3);
  }
  return out;
}

// The global film's whistle: two rising notes, 22,050 Hz mono.
std::vector<int16_t> Whistle() {
  const size_t n = size_t(kEffectRate * 0.5);
  std::vector<int16_t> out(n);
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kEffectRate;
    const double f = t < 0.22 ? 1800 + 600 * t : 2400 + 900 * (t - 0.22);
    phase += 2 * kPi * f / kEffectRate;
    const double env = std::min(1.0, t / 0.02) * std::min(1.0, (0.5 - t) / 0.05) * (t > 0.2 && t < 0.24 ? 0.2 : 1.0);
    out[i] = Clip(6000 * env * std::sin(phase));
  }
  return out;
}

}  // namespace sample
