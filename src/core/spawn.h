#pragma once
// The one way the program starts a task on its event loop. Expected failures are values,
// so an exception that escapes a task is a bug: in test and sanitizer builds it ends the
// program with a message on standard error, so that no test passes over it; in release
// builds it is written to the log and the task is dropped, or started again when that is
// safe (a receiver's driver).

#include <functional>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/execution_context.hpp>

#include "core/timed.h"

namespace lintera {

class Log;

enum class BugPolicy { endProgram, logAndGoOn };

// The policy and the log of one event loop; the build decides the policy until told otherwise.
void watchForBugs(boost::asio::execution_context& context, const Log& log);
void setBugPolicy(boost::asio::execution_context& context, BugPolicy policy);

// Starts the task; finished runs when it ends, whichever way.
void spawnTask(const boost::asio::any_io_executor& executor, boost::asio::awaitable<void> task,
               std::function<void()> finished = {});

// Starts the task made by start; after a bug (when bugs do not end the program) it is made
// and started again after the pause, for as long as wanted says so; finished runs once at the end.
void spawnRestarting(const boost::asio::any_io_executor& executor, std::function<boost::asio::awaitable<void>()> start,
                     std::function<bool()> wanted, Duration pause, std::function<void()> finished = {});

}  // namespace lintera
