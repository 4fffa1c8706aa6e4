// Which history records a typed filter shows.

const holds = (text, filter) => text.toLowerCase().includes(filter);

// Whether "title content action" holds the filter. Contents can be long: rather than joining
// all three anew on every keystroke, the content is searched on its own and only its ends are
// joined with the title and the action, for filters that reach across a joining space.
function matchesFilter(item, filter) {
  const { title, content, action } = item;
  const reach = filter.length;
  if (content.length <= 2 * reach) return holds(title + " " + content + " " + action, filter);
  return (
    holds(content, filter) ||
    holds(title + " " + content.slice(0, reach), filter) ||
    holds(content.slice(-reach) + " " + action, filter)
  );
}

/**
 * The records whose title, content and action code, joined by spaces, hold the typed text,
 * trimmed and in any case, or whose action's shown name (`shownAction` of its code) holds it;
 * all of them for a blank filter.
 */
export function filterHistory(items, typed, shownAction = () => "") {
  const filter = typed.trim().toLowerCase();
  if (filter === "") return items;
  // A listing names a handful of actions, each looked up once.
  const nameHolds = new Map();
  const actionNameHolds = (code) => {
    if (!nameHolds.has(code)) nameHolds.set(code, holds(shownAction(code), filter));
    return nameHolds.get(code);
  };
  return items.filter((item) => matchesFilter(item, filter) || actionNameHolds(item.action));
}
