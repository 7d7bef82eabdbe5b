#!/bin/sh
# The Windows programs under Wine, against the native ones.
# Usage: wine_test.sh CHECK WINDOWS_BUILD NATIVE_BUILD SOURCE_DIR
# CHECK: capture, makedata, zip, video, video-fail, interrupt, window, no-sound, message-box.
set -eu
check=$1
win=$(cd "$2" && pwd)
native=$(cd "$3" && pwd)
source=$(cd "$4" && pwd)
run="$source/scripts/wine-run.sh $win/wine"
work="$win/wine-test/$check"
rm -rf "$work"
mkdir -p "$work"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ -x "$native/obuk-capture" ] || fail "no native build in $native"

case "$check" in
capture)
  # The whole show: the trace, the console, the WAV and a picture a second into every
  # part, byte for byte as the native capture makes them. Windows writes its text
  # streams with CR LF, which is all that may differ in them.
  # The trace is on stderr, among lines that name the files; the console on stdout.
  cd "$native/data"
  ../obuk-capture --trace --wav "$work/native.wav" >"$work/native.console" 2>"$work/native.err"
  grep '^[0-9]' "$work/native.err" >"$work/native.trace"
  at=$(awk '$2 == "start" { printf "%s%.3f", sep, $1 + 1; sep = "," }' "$work/native.trace")
  [ -n "$at" ] || fail "no parts in the native trace"
  mkdir -p "$work/native-png" "$work/wine-png"
  ../obuk-capture --png "$work/native-png" --at "$at" >/dev/null 2>&1
  cd "$win/data"
  $run ../obuk-capture.exe --trace --wav "$work/wine.wav" >"$work/wine.out" 2>"$work/wine.err" ||
    fail "obuk-capture.exe --trace --wav: status $? ($(cat "$work/wine.err"))"
  tr -d '\r' <"$work/wine.out" >"$work/wine.console"
  tr -d '\r' <"$work/wine.err" | grep '^[0-9]' >"$work/wine.trace"
  [ -s "$work/native.console" ] || fail "no native console lines"
  cmp "$work/native.console" "$work/wine.console" || fail "the console differs"
  cmp "$work/native.trace" "$work/wine.trace" || fail "the trace differs"
  cmp "$work/native.wav" "$work/wine.wav" || fail "the WAV differs"
  $run ../obuk-capture.exe --png "$work/wine-png" --at "$at" >/dev/null 2>&1 || fail "obuk-capture.exe --png: status $?"
  count=$(ls "$work/native-png" | wc -l)
  [ "$count" -ge 9 ] || fail "only $count native pictures"
  for f in "$work"/native-png/*.png; do
    cmp "$f" "$work/wine-png/$(basename "$f")" || fail "picture $(basename "$f") differs"
  done
  # A second run over the same file replaces it.
  $run ../obuk-capture.exe --max-seconds 5 --wav "$work/wine.wav" >/dev/null 2>&1 && fail "--max-seconds 5 should end with status 3"
  [ "$(stat -c %s "$work/wine.wav")" -lt "$(stat -c %s "$work/native.wav")" ] || fail "the second WAV did not replace the first"
  [ -z "$(ls -A "$work" | grep '^\.obuk-capture-')" ] || fail "temporary files left in $work"
  ;;
makedata)
  $run "$win/obuk-makedata.exe" "$work/data" >/dev/null 2>&1 || fail "obuk-makedata.exe: status $?"
  for f in obuk.dat tsss.xm gosub2.xm greet.xm; do
    cmp "$native/data/$f" "$work/data/$f" || fail "$f differs from the native builder's"
  done
  ;;
zip)
  zip=$(ls "$win"/obuk-*-win64.zip)
  name=$(basename "$zip" .zip)
  unzip -Z1 "$zip" | sort >"$work/list"
  printf '%s\n' "$name/" "$name/README.txt" "$name/gosub2.xm" "$name/greet.xm" "$name/obuk-capture.exe" \
    "$name/obuk-makedata.exe" "$name/obuk.dat" "$name/obuk.exe" "$name/tsss.xm" | sort >"$work/expected"
  diff "$work/expected" "$work/list" || fail "the zip's files"
  cd "$work" && unzip -q "$zip"
  grep -q "$(printf '\r')\$" "$name/README.txt" || fail "README.txt has no CR LF line ends"
  [ -z "$(tr -d '\r' <"$name/README.txt" | grep -c '' | grep -v "^$(grep -c "$(printf '\r')\$" "$name/README.txt")\$")" ] ||
    fail "README.txt has lines without CR"
  # Windows' own DLLs only: nothing of MinGW's runtime, SDL's or the C++ library's.
  for exe in obuk obuk-capture obuk-makedata; do
    x86_64-w64-mingw32-objdump -p "$name/$exe.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u >"$work/$exe.dlls"
    bad=$(grep -v -x -E 'kernel32\.dll|user32\.dll|gdi32\.dll|advapi32\.dll|shell32\.dll|ole32\.dll|oleaut32\.dll|imm32\.dll|winmm\.dll|version\.dll|setupapi\.dll|msvcrt\.dll|ws2_32\.dll|api-ms-win-[a-z0-9-]+\.dll' "$work/$exe.dlls" || true)
    [ -z "$bad" ] || fail "$exe.exe imports $bad"
    grep -q -x kernel32.dll "$work/$exe.dlls" || fail "$exe.exe: no imports read"
  done
  for cmp in gosub2.xm greet.xm obuk.dat tsss.xm; do
    cmp "$name/$cmp" "$native/data/$cmp" || fail "the zip's $cmp is not the data"
  done
  ;;
video | video-fail | interrupt)
  # The stand-in encoder beside the capture, as ffmpeg.exe would be in the unpacked zip.
  mkdir -p "$work/bin" "$work/native-bin" "$work/out" "$work/native-out"
  cp "$win/obuk-capture.exe" "$work/bin/"
  cp "$win/tests/windows/obuk-stand-in-encoder.exe" "$work/bin/ffmpeg.exe"
  # The native capture's encoder: a script that keeps both streams the same way.
  printf '#!/bin/sh\nfor last; do :; done\ndir=$(dirname "$last")\ncat <&3 >"$dir/audio.raw" &\ncat >"$dir/video.raw"\nwait\necho out >"$last"\n' \
    >"$work/native-bin/ffmpeg"
  chmod +x "$work/native-bin/ffmpeg"
  clip="--from 52 --to 53 --video-size raw"
  if [ "$check" = video ]; then
    (cd "$native/data" && PATH="$work/native-bin:$PATH" ../obuk-capture $clip --video "$work/native-out/clip.mp4" >/dev/null 2>&1) ||
      fail "the native capture with the stand-in: status $?"
    cd "$win/data"
    $run "$work/bin/obuk-capture.exe" $clip --video "$work/out/clip.mp4" >/dev/null 2>"$work/err" ||
      fail "obuk-capture.exe --video: status $? ($(cat "$work/err"))"
    [ "$(cat "$work/out/clip.mp4")" = "stand-in output" ] || fail "the encoder's file was not put in place"
    # 70 frames of 320 x 200 in YUV 4:2:0, and one second of 16-bit stereo at 44,100 Hz.
    [ "$(stat -c %s "$work/out/video.raw")" -eq $((70 * 320 * 200 * 3 / 2)) ] || fail "video bytes: $(stat -c %s "$work/out/video.raw")"
    [ "$(stat -c %s "$work/out/audio.raw")" -eq $((44100 * 4)) ] || fail "audio bytes: $(stat -c %s "$work/out/audio.raw")"
    cmp "$work/native-out/video.raw" "$work/out/video.raw" || fail "the pictures differ from the native capture's"
    cmp "$work/native-out/audio.raw" "$work/out/audio.raw" || fail "the sound differs from the native capture's"
  elif [ "$check" = interrupt ]; then
    # Ctrl+C: Wine hands SIGINT to the console's handlers as Windows' Ctrl+C. The capture
    # ends within a second with both files finished and status 130.
    cd "$win/data"
    $run "$work/bin/obuk-capture.exe" --video "$work/out/show.mp4" --wav "$work/out/show.wav" >/dev/null 2>"$work/err" &
    pid=$!
    for i in $(seq 1 100); do
      [ -s "$work/out/audio.raw" ] && break
      sleep 0.1
    done
    sleep 1
    kill -INT $pid
    status=0
    wait $pid || status=$?
    [ "$status" -eq 130 ] || fail "after Ctrl+C: status $status, not 130 ($(cat "$work/err"))"
    grep -q "obuk-capture: interrupted" "$work/err" || fail "no interrupted line: $(cat "$work/err")"
    [ "$(cat "$work/out/show.mp4")" = "stand-in output" ] || fail "the encoder's file was not put in place"
    size=$(stat -c %s "$work/out/show.wav")
    riff=$(od -An -t u4 -j 4 -N 4 "$work/out/show.wav" | tr -d ' ')
    data=$(od -An -t u4 -j 40 -N 4 "$work/out/show.wav" | tr -d ' ')
    [ "$size" -gt 44 ] && [ "$riff" -eq $((size - 8)) ] && [ "$data" -eq $((size - 44)) ] ||
      fail "the WAV was not finished: $size bytes, RIFF $riff, data $data"
    # The sound the encoder got is the WAV's, from the start.
    [ "$(stat -c %s "$work/out/audio.raw")" -eq "$data" ] || fail "the encoder got $(stat -c %s "$work/out/audio.raw") bytes of sound, the WAV $data"
    tail -c "$data" "$work/out/show.wav" | cmp - "$work/out/audio.raw" || fail "the encoder's sound is not the WAV's"
    [ -z "$(ls -A "$work/out" | grep '^\.obuk-capture-')" ] || fail "temporary files left"
  else
    echo "an earlier file" >"$work/out/clip.mp4"
    cd "$win/data"
    status=0
    OBUK_STAND_IN=fail $run "$work/bin/obuk-capture.exe" $clip --video "$work/out/clip.mp4" >/dev/null 2>"$work/err" || status=$?
    [ "$status" -eq 2 ] || fail "a failing encoder: status $status, not 2 ($(cat "$work/err"))"
    grep -q "stand-in: failing as asked" "$work/err" || fail "the encoder's words were not relayed: $(cat "$work/err")"
    [ "$(cat "$work/out/clip.mp4")" = "an earlier file" ] || fail "the earlier file was touched"
    [ -z "$(ls -A "$work/out" | grep '^\.obuk-capture-')" ] || fail "temporary files left"
  fi
  ;;
window | no-sound)
  # obuk.exe in a virtual X server: the menu, Enter, the title; Escape and Y end it.
  # Without a sound driver (the dummy one is asked for only in `window`), the show ends
  # after the loading with the MIDAS line, status 0.
  command -v xvfb-run >/dev/null && command -v xdotool >/dev/null || fail "xvfb-run and xdotool are needed (scripts/setup.sh test)"
  cat >"$work/drive.sh" <<DRIVE
#!/bin/sh
cd "$win/data"
$( [ "$check" = window ] && echo "export SDL_AUDIODRIVER=dummy" )
$run ../obuk.exe >"$work/out" 2>"$work/err" &
pid=\$!
window=""
for i in \$(seq 1 120); do
  window=\$(xdotool search --name '^OBUK\$' 2>/dev/null | head -1)
  [ -n "\$window" ] && break
  sleep 0.5
done
[ -n "\$window" ] || { echo "no window" >&2; kill \$pid; exit 1; }
echo menu >"$work/steps"
sleep 2
xdotool windowfocus --sync "\$window" 2>/dev/null || true
xdotool key --window "\$window" Return
sleep 8
if [ "$check" = window ]; then
  xdotool windowfocus --sync "\$window" 2>/dev/null || true
  xdotool key --window "\$window" Escape
  sleep 2
  xdotool key --window "\$window" y
fi
for i in \$(seq 1 60); do
  kill -0 \$pid 2>/dev/null || break
  sleep 0.5
done
kill -0 \$pid 2>/dev/null && { echo "still running" >&2; kill \$pid; exit 1; }
wait \$pid
DRIVE
  chmod +x "$work/drive.sh"
  # A Wine prefix of its own: the shared one's server runs without a display.
  $run cmd /c exit 0 >/dev/null 2>&1 || true
  rm -rf "$win/wine-$check"
  cp -a "$win/wine" "$win/wine-$check"
  sed -i "s|$win/wine |$win/wine-$check |" "$work/drive.sh"
  status=0
  xvfb-run -a -s "-screen 0 1280x1024x24" "$work/drive.sh" || status=$?
  [ "$status" -eq 0 ] || fail "obuk.exe: status $status; out: $(cat "$work/out" 2>/dev/null); err: $(cat "$work/err" 2>/dev/null)"
  grep -q menu "$work/steps" || fail "no window appeared"
  tr -d '\r' <"$work/out" >"$work/text"
  grep -q "Checking obuk.dat \[X\]" "$work/text" || fail "no check line: $(cat "$work/text")"
  if [ "$check" = window ]; then
    grep -q -x "EJECT EJECT EJECT" "$work/text" || fail "no EJECT line: $(cat "$work/text")"
  else
    grep -q "MIDAS error: " "$work/text" || fail "no MIDAS line: $(cat "$work/text")"
  fi
  ;;
message-box)
  # Started as a double-click starts it (no console, no standard handles), a failed check
  # of obuk.dat is said in a message box titled OBUK; once it is closed the program ends
  # with the status it has on Linux, 0.
  command -v xvfb-run >/dev/null && command -v xdotool >/dev/null || fail "xvfb-run and xdotool are needed (scripts/setup.sh test)"
  mkdir -p "$work/empty"
  cp "$win/obuk.exe" "$work/empty/"
  $run cmd /c exit 0 >/dev/null 2>&1 || true
  rm -rf "$win/wine-$check"
  cp -a "$win/wine" "$win/wine-$check"
  cat >"$work/drive.sh" <<DRIVE
#!/bin/sh
cd "$work/empty"
$source/scripts/wine-run.sh $win/wine-$check start /wait /unix "$work/empty/obuk.exe" </dev/null >/dev/null 2>&1 &
pid=\$!
box=""
for i in \$(seq 1 120); do
  box=\$(xdotool search --name '^OBUK\$' 2>/dev/null | head -1)
  [ -n "\$box" ] && break
  sleep 0.5
done
[ -n "\$box" ] || { echo "no message box" >&2; kill \$pid; exit 1; }
echo box >"$work/steps"
sleep 1
xdotool key --window "\$box" Return
for i in \$(seq 1 40); do
  kill -0 \$pid 2>/dev/null || break
  sleep 0.5
done
kill -0 \$pid 2>/dev/null && { echo "still running after the box" >&2; kill \$pid; exit 1; }
wait \$pid
DRIVE
  chmod +x "$work/drive.sh"
  status=0
  xvfb-run -a -s "-screen 0 1280x1024x24" "$work/drive.sh" 2>"$work/err" || status=$?
  grep -q box "$work/steps" 2>/dev/null || fail "no message box: $(cat "$work/err")"
  [ "$status" -eq 0 ] || fail "after the box: status $status ($(cat "$work/err"))"
  ;;
*)
  fail "unknown check $check"
  ;;
esac
echo "ok: $check"
