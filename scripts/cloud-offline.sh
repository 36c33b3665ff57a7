#!/usr/bin/env bash
# The cloud link's "never late" check with the link offline for a minute:
# the point of sale publishes requests while the bridge is away and resends
# its current one every second; none of those published while away may
# reach the bridge when it comes back, and the resend after it is back is
# answered. CTest runs the same test with a few seconds offline.
#   scripts/cloud-offline.sh [BUILD_DIR] [SECONDS]    (default: build 60)
set -euo pipefail
build=${1:-build}
seconds=${2:-60}
ninja -C "$build" cloud_link_test cloud_link_probe
ZORBEL_CLOUD_OFFLINE_SECONDS=$seconds "$build/tests/cloud_link_test" \
  --gtest_filter='CloudLink.NothingPublishedWhileOfflineIsDeliveredLate'
