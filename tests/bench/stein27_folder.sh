# Sourced by the bench tests: stein27_folder DIR SOURCE makes DIR an
# instance folder of one instance (stein27.opb of the fixtures) with the
# README table of reference costs that bench/quality.py reads.
stein27_folder() {
  mkdir -p "$1/opb"
  cp "$2/tests/data/formats/public/stein27.opb" "$1/opb/"
  cat > "$1/README.md" << 'TABLE'
| file | family | variables | constraints | literals | known optimum | best complete solver, 30 s |
|---|---|---|---|---|---|---|
| opb/stein27.opb | steiner | 27 | 118 | 405 | 18 | 18 (cbc, OPT) |
TABLE
}
