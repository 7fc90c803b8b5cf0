// What the window benchmarks read from /proc: a program's process tree, its proportional memory
// (PSS, so that pages shared between processes count once) and the CPU time a process used.
import { readFile, readdir } from 'node:fs/promises';

/** Every process below `rootPid`, with its name and command line; launcher scripts left out. */
export async function processTree(rootPid, { skip = ['sh', 'launch-shell.sh'] } = {}) {
  const parents = new Map();
  const names = new Map();
  for (const pid of await readdir('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    const stat = await readFile(`/proc/${pid}/stat`, 'utf8').catch(() => null);
    if (!stat) continue;
    const close = stat.lastIndexOf(')');
    names.set(pid, stat.slice(stat.indexOf('(') + 1, close));
    parents.set(pid, stat.slice(close + 2).split(' ')[1]);
  }
  const below = (pid) => {
    for (let p = parents.get(pid); p && p !== '0'; p = parents.get(p)) if (p === String(rootPid)) return true;
    return false;
  };
  const tree = [];
  for (const pid of parents.keys()) {
    if (!below(pid) || skip.includes(names.get(pid))) continue;
    const cmdline = (await readFile(`/proc/${pid}/cmdline`, 'utf8').catch(() => '')).split('\0').join(' ');
    tree.push({ pid, name: names.get(pid), cmdline });
  }
  return tree;
}

export async function pssKiB(pid) {
  const text = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
  return Number(text.match(/^Pss:\s+(\d+) kB/m)?.[1] ?? 0);
}

/** Summed PSS of the processes, in MiB. */
export async function totalPssMiB(processes) {
  let kib = 0;
  for (const { pid } of processes) kib += await pssKiB(pid);
  return kib / 1024;
}

/** User plus system CPU time the process has used so far, in seconds. */
export async function cpuSeconds(pid) {
  const stat = await readFile(`/proc/${pid}/stat`, 'utf8').catch(() => null);
  if (!stat) return NaN;
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  // utime and stime are fields 14 and 15 of the whole line, counted in clock ticks (100 a second).
  return (Number(fields[11]) + Number(fields[12])) / 100;
}
