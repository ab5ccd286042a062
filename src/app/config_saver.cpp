/*
 * Passes texts from callers to one writer thread through a single slot guarded by a mutex. save
 * fills the slot and raises a count; run empties it, writes with the mutex released and publishes
 * the count it covered, which flush waits for.
 */
#include "app/config_saver.h"

#include <utility>

#include "core/log.h"

namespace lintera {

ConfigSaver::ConfigSaver(Write write, std::string shownPath, const Log& log, ConfigSaving timing)
    : write_(std::move(write)), shownPath_(std::move(shownPath)), log_(log), timing_(timing) {
  thread_ = std::thread([this] { run(); });
}

ConfigSaver::~ConfigSaver() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  // Joined with the mutex released, since run needs it to leave its wait.
  thread_.join();
}

void ConfigSaver::save(std::string text) {
  std::lock_guard lock(mutex_);
  waiting_ = std::move(text);
  ++asked_;
  changed_.notify_all();
}

bool ConfigSaver::flush() {
  std::unique_lock lock(mutex_);
  const uint64_t wanted = asked_;
  hurry_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return tried_ >= wanted && !writing_; });
  return !failing_;
}

void ConfigSaver::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return waiting_ || stopping_; });
    if (!waiting_) return;
    // Skipped while failing: the retry wait has already passed. A flush or the destructor cuts it
    // short.
    if (!failing_) changed_.wait_for(lock, timing_.gather, [this] { return stopping_ || hurry_; });
    hurry_ = false;
    std::string text = std::move(*waiting_);
    waiting_.reset();
    // Taken before unlocking: if asked_ goes from 3 to 4 during the write, tried_ becomes 3 and a
    // flush wanting 4 keeps waiting.
    const uint64_t covered = asked_;
    writing_ = true;
    lock.unlock();
    Error failed = write_(text);
    lock.lock();
    writing_ = false;
    tried_ = covered;
    changed_.notify_all();
    if (!failed) {
      if (std::exchange(failing_, false))
        log_.write("A configuração foi gravada de novo em " + shownPath_ + "; os receptores estão guardados.");
      continue;
    }
    if (!std::exchange(failing_, true))
      log_.write("A configuração não foi gravada: " + *failed +
                 " O Lintera tenta de novo em instantes; até conseguir, as mudanças desta execução não estão "
                 "guardadas.");
    // A newer text, if one came meanwhile, is the one to try.
    if (!waiting_) waiting_ = std::move(text);
    // At the end, this was the last try.
    if (stopping_) return;
    changed_.wait_for(lock, timing_.retry, [this] { return stopping_; });
  }
}

}  // namespace lintera
