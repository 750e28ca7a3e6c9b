#pragma once
// A record tree as the recorder leaves it after a long run: one empty file
// a minute (HHMM00-vv-1.avi) in each day folder of
// <root>/Record/<camera>/Local/Schedule/<y>/<m>/<d>.
#include <QDate>

#include <string>

namespace kavo::bench {

void MakeMinuteRecordTree(const std::string& root, const std::string& camera, const QDate& first, int days);

}  // namespace kavo::bench
