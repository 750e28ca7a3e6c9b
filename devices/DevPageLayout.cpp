#include "devices/DevPageLayout.h"

namespace {

struct Placer {
  std::map<int, QRect>& out;
  void operator()(int id, int x, int y, int w, int h) { out[id] = QRect(x, y, w, h); }
};

void UpperHalf(Placer& at, int L, int T, int W, int language) {
  const bool russian = language == 3;
  at(1275, L + 14, T + 20, 150, 23);
  at(1276, L + 14, T + 84, 200, 23);
  const int line1 = L + (russian ? 214 : 114), line2 = L + (russian ? 214 : 114), line3 = L + (russian ? 254 : 184);
  at(1277, line1, T + 25, L + W - 15 - line1, 1);
  at(1278, line2, T + 89, L + W - 15 - line2, 1);
  at(1280, line3, T + 259, L + W - 15 - line3, 1);
  at(1097, L + 30, T + 40, 100, 23);
  at(1099, L + 130, T + 38, 150, 23);
  at(1082, L + 285, T + 36, 100, 28);
  at(1081, L + 385, T + 36, 100, 28);
  at(1080, L + 485, T + 36, 100, 28);
  at(1396, L + 30, T + 109, 105, 23);
  at(1397, L + 135, T + 104, 150, 25);
  at(1398, L + 297, T + 102, 150, 25);
  at(1399, L + 459, T + 102, 150, 25);
  const int rows[4] = {T + 134, T + 162, T + 190, T + 218};
  const int grid[4][6] = {{1125, 1114, 1126, 1054, 1127, 1117},
                          {1285, 1286, 1128, 1115, 1129, 1116},
                          {1130, 1049, 1131, 1051, 1132, 1053},
                          {1133, 1050, 1134, 1052, 1147, 1055}};
  for (int r = 0; r < 4; ++r) {
    at(grid[r][0], L + 30, rows[r], 105, 23);
    // The middle captions as wide as "Device Name", with air on both sides.
    at(grid[r][1], L + 135, rows[r], 140, 23);
    at(grid[r][2], L + 282, rows[r], 76, 23);
    at(grid[r][3], L + 361, rows[r], 149, 23);
    at(grid[r][4], L + 520, rows[r], r == 3 ? 95 : 90, 23);  // room up to the field
    at(grid[r][5], L + 615, rows[r], 142, 23);               // inside the frame's line
  }
  at(1121, L + 289, T + 256, 57, 28);
  at(1119, L + 346, T + 256, 57, 28);
  at(1120, L + 403, T + 256, 57, 28);
  at(1140, L + 130, T + 265, 150, 23);
  // The cloud-add row stays hidden; it keeps its place below the buttons.
  at(1389, L + 30, T + 280, 200, 23);
  at(1390, L + 30, T + 285, 60, 23);
  at(1048, L + 90, T + 285, 100, 23);
  at(1393, L + 195, T + 285, 50, 23);
  at(1058, L + 245, T + 285, 100, 23);
  at(1394, L + 350, T + 285, 50, 23);
  at(1059, L + 400, T + 285, 100, 23);
  at(1380, L + 505, T + 282, 57, 28);
}

void LowerHalf(Placer& at, int L, int B, int W) {
  // The first captions start a little left of the others' edge, so that
  // "IP Address" leaves air before its field.
  at(1135, L + 18, B + 20, 64, 23);
  at(1141, L + 84, B + 20, 140, 23);
  at(1136, L + 232, B + 20, 74, 23);  // room for "子網路遮罩"
  at(1142, L + 309, B + 20, 140, 23);
  at(1137, L + 469, B + 20, 60, 23);
  at(1144, L + 554, B + 20, 140, 23);
  at(1138, L + 18, B + 48, 64, 23);
  at(1143, L + 84, B + 48, 140, 23);
  at(1139, L + 246, B + 48, 60, 23);
  at(1145, L + 309, B + 48, 140, 23);
  at(1146, L + 446, B + 48, 77, 28);
  at(1118, L + 525, B + 48, 77, 28);
  at(1148, L + 604, B + 48, 77, 28);
  at(1468, L + 683, B + 48, 77, 28);
  const int y = B + 77, R = L + W;
  // The count as wide as a four-digit count with its measure word.
  at(1279, L + 14, y, 90, 28);
  at(1301, L + 106, y, 50, 28);
  at(1506, L + 159, y, 60, 28);
  at(1507, L + 224, y, 60, 28);
  at(1508, L + 289, y, 60, 28);
  at(1509, R - 424, y, 80, 28);
  at(1300, R - 324, y, 80, 28);
  at(1299, R - 244, y, 70, 28);
  at(1122, R - 174, y, 77, 28);
  at(1123, R - 97, y, 77, 28);
}

}  // namespace

std::map<int, QRect> DevPageLayout(int L, int T, int W, int H, int language) {
  std::map<int, QRect> out;
  Placer at{out};
  const int M = (H - 25) / 2;
  at(1107, L + 3, T, W - 14, M);
  at(1110, L + 3, T + 15 + M, W - 14, M);
  UpperHalf(at, L, T, W, language);
  const int B = T + 15 + M;
  LowerHalf(at, L, B, W);
  at(1124, L + 14, B + 110, W - 33, H - (T + 142 + M));
  return out;
}
