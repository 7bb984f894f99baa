#pragma once
// The /metrics page in the Prometheus text format (version 0.0.4).

#include <cstdint>
#include <string>

#include "ServerMetrics.h"

namespace zeviserver {

struct MetricsState {       // what is read from the server when the page is asked for
    int64_t connected = 0;  // connections not logged in and not logging in
    int64_t loggingIn = 0;
    int64_t online = 0;
    int64_t offlineStored = 0;  // messages in the offline store
    int64_t sendBudgetUsed = 0;
    int64_t sendBudgetLimit = 0;
};

constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

std::string renderMetrics(const ServerMetrics& counters, const MetricsState& state);

}  // namespace zeviserver
