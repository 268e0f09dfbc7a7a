#!/usr/bin/env bash
# Installs the Debian packages the project needs, if any are missing.
set -euo pipefail
packages=(cmake ninja-build g++ clang libgtest-dev libbenchmark-dev libcerf-dev libcli11-dev
          pybind11-dev python3-dev python3-numpy python3-scipy python3-matplotlib python3-mpmath python3-pytest
          python3-dask python3-distributed python3-h5py clang-format)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
