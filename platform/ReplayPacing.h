#pragma once
// How a served replay paces its frames: the interval between video frames
// and the key-frame skipping of each speed code, the lateness rule, and the
// control codes' effect on pausing. One replay thread owns one of these;
// the user-interface thread changes it only through the atomic fields.
#include <atomic>
#include <cstdint>

namespace kavo::serving {

struct SpeedRow {
  int interval;      // ms between video frames
  int marker;        // 21 normal
  double threshold;  // seconds between key frames at fast speeds
  int factor;        // 1 normal, 2..32 fast, 0 slow or paused
};

// Frame rates of 0 or less (a damaged header) count as 25.
int FramePeriodMs(int frameRate);

// The file replay's row for a speed code (F = 1000 / frame rate); code 0
// (pause) keeps the current row but for the factor.
SpeedRow FileSpeedRow(int code, int framePeriod, const SpeedRow& current);
// The day replay's row (F = 40).
SpeedRow DaySpeedRow(int code, const SpeedRow& current);

// Due-time rule: a frame waits until due + interval; it is late, and the
// schedule restarts from now without sending, only when now has passed
// due + interval + bound, so intervals longer than the bound still play.
enum class PaceStep { Wait, Late, Go };
PaceStep Pace(int64_t now, int64_t due, int interval, int lateBound);

}  // namespace kavo::serving
