// SPDX-License-Identifier: GPL-3.0-or-later
// The stage runner every background job of the window goes through: latest
// request wins, cancel, stale results dropped, join on destruction. Jobs here
// hold on a gate the test opens, so nothing depends on the machine's speed.
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tessaro/core/errors.h"
#include "tessaro/gui/workers/stage_runner.h"

using namespace tessaro;

namespace {

// Holds jobs until opened, or until their work is cancelled.
class Gate {
 public:
  void open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  // Waits until opened (true) or the task is cancelled (false). The cancel
  // flag is only looked at, never waited on, so the gate is woken by poke().
  bool pass(const StageTask& task) {
    std::unique_lock<std::mutex> lock(m_);
    ++waiting_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_ || task.cancelled(); });
    --waiting_;
    return open_;
  }
  // Wakes waiters so they look at their cancel flag again.
  void poke() {
    std::lock_guard<std::mutex> lock(m_);
    cv_.notify_all();
  }
  bool someone_waits() {
    std::lock_guard<std::mutex> lock(m_);
    return waiting_ > 0;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
  int waiting_ = 0;
};

}  // namespace

class StageRunnerTest : public QObject {
  Q_OBJECT

 private slots:
  void latest_request_wins_and_each_result_is_delivered_in_turn() {
    StageRunner runner;
    QSignalSpy ended(&runner, &StageRunner::ended);
    Gate gate;
    std::vector<int> ran, delivered;
    auto job = [&](int n) {
      return [&, n](const StageTask& task) -> StageRunner::Delivery {
        ran.push_back(n);  // only one job runs at a time
        if (n == 1) gate.pass(task);
        return [&, n] { delivered.push_back(n); };
      };
    };
    runner.request(job(1));
    QVERIFY(QTest::qWaitFor([&] { return gate.someone_waits(); }));
    runner.request(job(2));
    runner.request(job(3));  // replaces 2, which never runs
    QVERIFY(runner.running() && runner.waiting());
    gate.open();
    QVERIFY(QTest::qWaitFor([&] { return !runner.busy(); }));
    QCOMPARE(ran, (std::vector<int>{1, 3}));
    QCOMPARE(delivered, (std::vector<int>{1, 3}));
    QCOMPARE(runner.jobs_started(), 2);
    QCOMPARE(ended.count(), 2);
  }

  void a_made_job_takes_its_inputs_as_they_are_when_it_starts() {
    StageRunner runner;
    Gate gate;
    int input = 1;
    std::vector<int> ran;
    auto maker = [&]() -> StageRunner::Job {
      const int n = input;    // read on the GUI thread when the job starts
      if (n == 0) return {};  // nothing to do
      return [&, n](const StageTask& task) -> StageRunner::Delivery {
        ran.push_back(n);
        if (n == 1) gate.pass(task);
        return [] {};
      };
    };
    runner.request_from(maker);
    QVERIFY(QTest::qWaitFor([&] { return gate.someone_waits(); }));
    runner.request_from(maker);
    input = 2;  // changed after the request, before the job starts
    gate.open();
    QVERIFY(QTest::qWaitFor([&] { return !runner.busy(); }));
    QCOMPARE(ran, (std::vector<int>{1, 2}));
    input = 0;
    runner.request_from(maker);
    QVERIFY(!runner.busy());
    QCOMPARE(runner.jobs_started(), 2);
  }

  void cancel_stops_the_job_and_drops_its_result_and_posts() {
    StageRunner runner;
    QSignalSpy delivered(&runner, &StageRunner::delivered);
    QSignalSpy ended(&runner, &StageRunner::ended);
    Gate gate;
    std::atomic<bool> saw_cancel{false};
    int posted = 0, waiting_ran = 0;
    runner.request([&](const StageTask& task) -> StageRunner::Delivery {
      const bool opened = gate.pass(task);
      saw_cancel = !opened && task.cancelled();
      task.post([&] { ++posted; });  // after the cancel: dropped
      return [] { QFAIL("a cancelled job delivered"); };
    });
    runner.request([&](const StageTask&) -> StageRunner::Delivery {
      ++waiting_ran;
      return {};
    });
    QVERIFY(QTest::qWaitFor([&] { return gate.someone_waits(); }));
    runner.cancel();
    QVERIFY(runner.stop_requested());
    QVERIFY(!runner.waiting());
    gate.poke();
    QVERIFY(ended.wait(10000));
    QVERIFY(saw_cancel);
    QCOMPARE(delivered.count(), 0);
    QCOMPARE(posted, 0);
    QCOMPARE(waiting_ran, 0);
    QVERIFY(!runner.busy());
  }

  void a_job_asked_to_stop_that_still_finishes_delivers() {
    StageRunner runner;
    QSignalSpy delivered(&runner, &StageRunner::delivered);
    Gate gate;
    runner.request([&](const StageTask& task) -> StageRunner::Delivery {
      gate.pass(task);  // wakes when asked to stop, then finishes anyway
      return [] {};
    });
    QVERIFY(QTest::qWaitFor([&] { return gate.someone_waits(); }));
    runner.request_stop();
    QVERIFY(runner.stop_requested());
    gate.poke();
    QVERIFY(delivered.wait(10000));
    QCOMPARE(delivered.count(), 1);
  }

  void failures_are_reported_and_cancelled_jobs_are_silent() {
    StageRunner runner;
    QSignalSpy failed(&runner, &StageRunner::failed);
    QSignalSpy ended(&runner, &StageRunner::ended);
    runner.request([](const StageTask&) -> StageRunner::Delivery {
      throw std::runtime_error("disk on fire");
    });
    QVERIFY(ended.wait(10000));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QString("disk on fire"));
    runner.request([](const StageTask&) -> StageRunner::Delivery { throw Cancelled("stopped"); });
    QVERIFY(ended.wait(10000));
    QCOMPARE(failed.count(), 1);
  }

  void progress_from_several_threads_arrives_rising() {
    StageRunner runner;
    std::vector<double> seen;
    connect(&runner, &StageRunner::progress, &runner, [&](double f) { seen.push_back(f); });
    QSignalSpy ended(&runner, &StageRunner::ended);
    runner.request([](const StageTask& task) -> StageRunner::Delivery {
      auto report = [&task](int from) {
        for (int i = from; i <= 1000; i += 2) task.work.report(i / 1000.0);
      };
      std::thread other(report, 1);
      report(0);
      other.join();
      return [] {};
    });
    QVERIFY(ended.wait(10000));
    QVERIFY(!seen.empty());
    QCOMPARE(seen.back(), 1.0);
    for (size_t i = 1; i < seen.size(); ++i) QVERIFY(seen[i] > seen[i - 1]);
  }

  void a_request_made_by_a_delivery_supersedes_the_waiting_one() {
    StageRunner runner;
    Gate gate;
    std::vector<int> ran;
    std::function<StageRunner::Job(int)> job = [&](int n) -> StageRunner::Job {
      return [&, n](const StageTask& task) -> StageRunner::Delivery {
        ran.push_back(n);
        if (n == 1) gate.pass(task);
        return [&, n] {
          if (n == 1) runner.request(job(3));
        };
      };
    };
    runner.request(job(1));
    QVERIFY(QTest::qWaitFor([&] { return gate.someone_waits(); }));
    runner.request(job(2));
    gate.open();
    QVERIFY(QTest::qWaitFor([&] { return !runner.busy(); }));
    QCOMPARE(ran, (std::vector<int>{1, 3}));
  }

  void destroying_the_runner_cancels_and_waits_for_its_job() {
    auto runner = std::make_unique<StageRunner>();
    Gate gate;
    auto finished = std::make_shared<std::atomic<bool>>(false);
    bool delivered = false;
    runner->request([&, finished](const StageTask& task) -> StageRunner::Delivery {
      gate.pass(task);
      *finished = true;
      return [&] { delivered = true; };
    });
    QVERIFY(QTest::qWaitFor([&] { return gate.someone_waits(); }));
    // The job sees the cancel only when woken: wake it from another thread
    // while the destructor waits.
    std::thread waker([&] {
      while (!finished->load()) gate.poke();
    });
    runner.reset();
    QVERIFY(finished->load());
    waker.join();
    QCoreApplication::processEvents();
    QVERIFY(!delivered);
  }
};

QTEST_MAIN(StageRunnerTest)
#include "stage_runner_test.moc"
