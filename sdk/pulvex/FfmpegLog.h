#pragma once
// Routes FFmpeg's own log lines into the program log. Lines are stripped of
// url credentials first: FFmpeg prints the urls it opens, and those carry
// the device's user and password.
namespace kavo {

// Installs the callback once per process; later calls do nothing.
void InstallFfmpegLog();

// Maps an av_log level to the program's log level; 0 = not written.
int FfmpegLogLevel(int avLevel);

}  // namespace kavo
