#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing. Given package names,
# installs those instead (the peers of the render-time comparison: see `make perf`).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ccache clang lld libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  libjack-jackd2-dev jackd2 libsndfile1-dev libsoxr-dev libavformat-dev libavcodec-dev libavutil-dev libwavpack-dev wavpack
  libkissfft-dev libinih-dev libmd-dev lv2-dev liblilv-dev lilv-utils sordi jalv
  lv2-examples mda-lv2
  libcairo2-dev libpango1.0-dev libx11-dev libxi-dev libxcb1-dev xvfb xdotool x11-apps
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation fonts-liberation2 fonts-symbola fonts-noto-color-emoji locales-all
)
[ $# -gt 0 ] && packages=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
