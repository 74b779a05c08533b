#!/bin/bash
# The README's pictures and its animation are what the programs draw today: made again under the
# harness, each is the committed one byte for byte. Usage: readme_pictures_test.sh SOURCE_FOLDER BIN_FOLDER
set -u
source_folder=${1:?usage: readme_pictures_test.sh SOURCE_FOLDER BIN_FOLDER}
bin=${2:?usage: readme_pictures_test.sh SOURCE_FOLDER BIN_FOLDER}
made=$(mktemp -d)
trap 'rm -rf "$made"' EXIT
"$source_folder/tools/readme_pictures.sh" "$bin" "$made" || { echo "FAIL: tools/readme_pictures.sh"; exit 1; }
status=0
for picture in "$made"/*.png "$made"/*.gif; do
  name=$(basename "$picture")
  cmp -s "$picture" "$source_folder/docs/$name" ||
    { echo "FAIL: docs/$name is not what the program draws now: run tools/readme_pictures.sh"; status=1; }
done
exit $status
