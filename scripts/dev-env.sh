# Sourced by the scripts: the development defaults of config/dev.env, each
# only where the environment does not set it already (the environment wins).
_tessel_dev_env() {
  local line name value
  while IFS= read -r line || [[ -n $line ]]; do
    [[ $line =~ ^[[:space:]]*([A-Za-z_][A-Za-z0-9_]*)=(.*)$ ]] || continue
    name=${BASH_REMATCH[1]}
    value=${BASH_REMATCH[2]}
    [[ -n ${!name+set} ]] || export "$name=$value"
  done <"$1"
}
_tessel_dev_env "$(dirname "${BASH_SOURCE[0]}")/../config/dev.env"
unset -f _tessel_dev_env
