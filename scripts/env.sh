# Settings the build scripts share; sourced by build.sh, build-windows.sh and test.sh with `here`
# set to the repository's folder.

# ccache keys on absolute paths and, for debug builds, on the working folder: relative to the
# repository, a clone in any folder (as CI's fresh clone is) finds what another clone compiled.
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=true
# One cache for all scripts and CI: ccache's own default depends on whether ~/.ccache exists.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.ccache}"

# How many jobs every build runs; TF_JOBS overrides the machine's core count.
export TF_JOBS="${TF_JOBS:-$(nproc)}"

# Installs what is missing, once per run, however many scripts of the run ask for it.
tf_setup() {
  if [ -z "${TF_SETUP_DONE:-}" ]; then
    bash "$here/scripts/setup.sh"
    export TF_SETUP_DONE=1
  fi
}
