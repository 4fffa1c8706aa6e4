// The texts and the history file the page benchmarks work on.

/** A log of ASCII lines of `size` characters in which "q" appears once every `matchEvery`. */
export function logText(size, seed, matchEvery = 52) {
  const words = ["handled", "worker", "cache", "miss", "upstream", "latency", "ok", "retry", "done", "sent"];
  const parts = [];
  let length = 0;
  let n = seed;
  while (length < size) {
    n = (n * 1103515245 + 12345) % 2147483648;
    const word = words[n % words.length];
    const piece = (n % 7 === 0 ? "\n" : " ") + word;
    parts.push(piece);
    length += piece.length;
  }
  const text = parts.join("").slice(0, size).split("");
  for (let at = seed % matchEvery; at < size; at += matchEvery) text[at] = "q";
  return text.join("");
}

/** A history file of `records` lines, each with a log of `contentBytes` characters. */
export function historyFile(records, contentBytes) {
  const content = logText(contentBytes, 7);
  const lines = content.split("\n").length;
  const out = [];
  for (let i = 0; i < records; i++) {
    out.push(
      JSON.stringify({
        id: String(1736412345678 + i),
        time: "2025-01-05 14:05:09",
        action: ["paste", "copy", "manual", "autosave", "replace", "replace_all"][i % 6],
        title: `record ${i} ` + content.slice(0, 20),
        line_count: lines,
        char_count: content.length,
        find: "",
        replace: "",
        replace_count: 0,
        content,
      }) + "\n",
    );
  }
  return out.join("");
}
