// How long the report list takes to fill 10,000 rows of five columns, and to
// count and remove rows by their check state, on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

#include "ui/CReportCtrl.h"

namespace {

constexpr int kRows = 10000;

void Fill(CReportCtrl& list) {
  for (int row = 0; row < kRows; ++row) {
    list.AddRow(row, QString("Camera %1").arg(row));
    // The last part runs from 1 to 250, so no two rows share an address: row 9,999 gives
    // 127.0.39.250.
    list.SetCellText(row, 1, QString("127.0.%1.%2").arg(row / 250).arg(row % 250 + 1));
    list.SetCellText(row, 2, "IPC");
    list.SetCellText(row, 3, row % 3 ? "online" : "offline");
    list.SetCellText(row, 4, QString::number(554 + row % 7));
    // Odd rows are checked, which leaves 5,000 rows in each state for the count and the removal.
    if (row % 2) list.CheckRow(row, TRUE);
  }
}

// The caller owns the list and deletes it; it has no parent to do so.
CReportCtrl* NewList() {
  auto* list = new CReportCtrl;
  list->DefineColumns("Name,120;Address,120;Type,60;State,60;Port,50");
  list->SetCheckMode(1);
  return list;
}

void BM_Fill10000Rows(benchmark::State& state) {
  // The time measured includes making and deleting the list.
  for (auto _ : state) {
    CReportCtrl* list = NewList();
    Fill(*list);
    benchmark::DoNotOptimize(list->GetItemCount());
    delete list;
  }
}
BENCHMARK(BM_Fill10000Rows)->Unit(benchmark::kMillisecond);

void BM_CountCheckedOf10000(benchmark::State& state) {
  CReportCtrl* list = NewList();
  Fill(*list);
  for (auto _ : state) benchmark::DoNotOptimize(list->CountRows(RR_CHECKED));
  delete list;
}
BENCHMARK(BM_CountCheckedOf10000)->Unit(benchmark::kMicrosecond);

void BM_RemoveUncheckedOf10000(benchmark::State& state) {
  for (auto _ : state) {
    // A removal uses up the unchecked rows, so each round needs a newly filled list, made and
    // deleted off the clock.
    state.PauseTiming();
    CReportCtrl* list = NewList();
    Fill(*list);
    state.ResumeTiming();
    benchmark::DoNotOptimize(list->RemoveRows(RR_UNCHECKED));
    state.PauseTiming();
    delete list;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RemoveUncheckedOf10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform when constructed; the 0 keeps a value
  // already in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
