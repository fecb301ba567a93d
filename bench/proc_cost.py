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


def descendants(pid):
    """The pids of the process's children, theirs, and so on (the island's web processes)."""
    children = {}
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (FileNotFoundError, ProcessLookupError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(stat.split("/")[2]))
    out, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            out.append(child)
            todo.append(child)
    return out


def tree_cost(pids):
    """cost() of each of the pids, as a map: a process that ended counts nothing more."""
    return {p: cost(p) for p in pids}


def tree_delta(before, after):
    """CPU seconds and context switches between two tree_cost() readings of the same pids."""
    cpu = sum(after[p][0] - before[p][0] for p in before if p in after)
    switches = sum(after[p][1] - before[p][1] for p in before if p in after)
    return cpu, switches
