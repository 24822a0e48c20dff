#!/bin/busybox sh
# /init of the kernel-drivers guest. It loads the USB serial modules, then takes commands on
# its console (ttyS0, which the test drives through QEMU's standard streams) one line at a
# time and answers in lines that begin with '@', so that whatever else reaches the console
# is told apart. The commands are the functions below.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp
while read -r module; do
  insmod "/lib/modules/$module" || echo "@error insmod $module"
done </lib/modules/order

exec </dev/ttyS0 >/dev/ttyS0 2>&1
stty raw -echo 115200

# run NAME DEVICE ARGUMENT...: fwx with COM2 on DEVICE, standard input empty. Its standard
# error is passed on as it comes ("@err NAME ..."), then its standard output ("@out NAME
# ..."), its summary ("@summary NAME ..."), the FTDI latency timers seen while it ran
# ("@latency NAME ms ms ..."), and last its exit status ("@exit NAME N").
run() {
  name=$1
  device=$2
  shift 2
  rm -f "/tmp/$name".*
  mkfifo "/tmp/$name.err"
  while IFS= read -r line; do echo "@err $name $line"; done <"/tmp/$name.err" &
  relay=$!
  FWX_COM2=$device FWX_ALLOW_TEST_IMAGE=1 TERM=dumb /bin/fwx --summary "/tmp/$name.json" \
    "$@" </dev/null >"/tmp/$name.out" 2>"/tmp/$name.err" &
  fwx=$!
  latencies=
  while kill -0 "$fwx" 2>/dev/null; do
    for timer in /sys/bus/usb-serial/devices/*/latency_timer; do
      if [ -r "$timer" ]; then
        value=$(cat "$timer" 2>/dev/null) && latencies="$latencies $value"
      fi
    done
    sleep 0.2
  done
  wait "$fwx"
  status=$?
  wait "$relay"
  sed "s/^/@out $name /" "/tmp/$name.out"
  if [ -f "/tmp/$name.json" ]; then
    sed "s/^/@summary $name /" "/tmp/$name.json"
  fi
  echo "@latency $name$latencies"
  echo "@exit $name $status"
}

# device PATH SECONDS: waits up to SECONDS for PATH to be there ("@device PATH present") or
# gone ("@device PATH absent") as the test expects, saying which it found at the end.
present() {
  waited=0
  while [ ! -e "$1" ] && [ "$waited" -lt "$(($2 * 10))" ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  [ -e "$1" ] && echo "@device $1 present" || echo "@device $1 absent"
}
absent() {
  waited=0
  while [ -e "$1" ] && [ "$waited" -lt "$(($2 * 10))" ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  [ -e "$1" ] && echo "@device $1 present" || echo "@device $1 absent"
}

# show COMMAND...: a command's output, each line "@show ...", then "@shown".
show() {
  "$@" 2>&1 | sed "s/^/@show /"
  echo "@shown"
}

echo "@ready"
while read -r line; do
  eval "$line"
done
poweroff -f
