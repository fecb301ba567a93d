"""What a process has cost so far, from /proc: for the benchmarks that measure CPU and wake-ups."""
import glob
import os

TICK = os.sysconf("SC_CLK_TCK")


def cost(pid, thread=None):
    """CPU seconds and context switches so far of every thread of the process, or of its threads
    of that name."""
    cpu = switches = 0
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            with open(f"{task}/comm") as f:
                if thread and f.read().strip() != thread:
                    continue
            with open(f"{task}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            cpu += (int(fields[11]) + int(fields[12])) / TICK
            with open(f"{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return cpu, switches
