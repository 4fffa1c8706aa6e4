// Interface texts in five languages, the choice of language and its application to the page.
import { updateAutostartControls, updatePinButton } from "./controls.js";
import { setStatus } from "./editor.js";
import { renderHistory } from "./history.js";
import { updateStatusBar } from "./search.js";

export const fallbackLanguage = "zh-CN";
export const languageKey = "quillet.language";

export const texts = {
  "zh-CN": {
    ready: "就绪",
    find: "查找",
    replace: "替换",
    caseSensitive: "大小写",
    previous: "上一个",
    next: "下一个",
    replaceAll: "全部替换",
    history: "历史",
    refresh: "刷新",
    searchHistory: "搜索历史",
    editorPlaceholder: "把文本粘贴到这里，开始查找或替换",
    words: "字数",
    lines: "行数",
    noSearch: "未查找",
    matchCount: "{count} 处匹配",
    matchCurrent: "{current}/{count} 处匹配",
    unnamedText: "未命名文本",
    paste: "粘贴",
    copy: "复制",
    copyResult: "复制结果",
    save: "保存",
    clear: "清空",
    pinOn: "置顶",
    pinOff: "取消置顶",
    pinTitle: "置顶",
    settingsShort: "设置",
    settingsTitle: "设置",
    floatShort: "悬浮",
    floatTitle: "悬浮",
    float: "悬浮",
    close: "关闭",
    cancel: "取消",
    done: "完成",
    language: "语言",
    languageHelp: "跟随系统或手动选择",
    languageAuto: "自动",
    darkMode: "黑夜模式",
    darkModeHelp: "切换为深色界面",
    autostart: "开机启动",
    autostartHelpOn: "当前已开启",
    autostartHelpOff: "当前未开启",
    closeTitle: "关闭 Quillet？",
    closeHelp: "你可以直接退出，也可以先收成悬浮图标。",
    floatHint: "双击展开 Quillet",
    saved: "已保存",
    saveFailed: "保存失败",
    editing: "编辑中",
    pasted: "已粘贴",
    clipboardReadFailed: "剪贴板读取失败",
    copied: "已复制",
    copyFailed: "复制失败",
    cleared: "已清空",
    replaced: "替换 {count} 处",
    autostartOn: "已开启开机启动",
    autostartOff: "已关闭开机启动",
    autostartFailed: "开机启动设置失败",
    floatFailed: "悬浮失败",
    actionManual: "手动保存",
    actionAutosave: "自动保存",
  },
  "zh-TW": {
    ready: "就緒",
    find: "尋找",
    replace: "取代",
    caseSensitive: "大小寫",
    previous: "上一個",
    next: "下一個",
    replaceAll: "全部取代",
    history: "歷史",
    refresh: "重新整理",
    searchHistory: "搜尋歷史",
    editorPlaceholder: "把文字貼到這裡，開始尋找或取代",
    words: "字數",
    lines: "行數",
    noSearch: "未尋找",
    matchCount: "{count} 處符合",
    matchCurrent: "{current}/{count} 處符合",
    unnamedText: "未命名文字",
    paste: "貼上",
    copy: "複製",
    copyResult: "複製結果",
    save: "儲存",
    clear: "清空",
    pinOn: "Pin",
    pinOff: "Free",
    pinTitle: "置頂",
    settingsShort: "設定",
    settingsTitle: "設定",
    floatShort: "Float",
    floatTitle: "懸浮",
    float: "懸浮",
    close: "關閉",
    cancel: "取消",
    done: "完成",
    language: "語言",
    languageHelp: "跟隨系統或手動選擇",
    languageAuto: "自動",
    darkMode: "黑夜模式",
    darkModeHelp: "切換為深色介面",
    autostart: "開機啟動",
    autostartHelpOn: "目前已開啟",
    autostartHelpOff: "目前未開啟",
    closeTitle: "關閉 Quillet？",
    closeHelp: "你可以直接結束，也可以先收成懸浮圖示。",
    floatHint: "雙擊展開 Quillet",
    saved: "已儲存",
    saveFailed: "儲存失敗",
    editing: "編輯中",
    pasted: "已貼上",
    clipboardReadFailed: "剪貼簿讀取失敗",
    copied: "已複製",
    copyFailed: "複製失敗",
    cleared: "已清空",
    replaced: "取代 {count} 處",
    autostartOn: "已開啟開機啟動",
    autostartOff: "已關閉開機啟動",
    autostartFailed: "開機啟動設定失敗",
    floatFailed: "懸浮失敗",
    actionManual: "手動儲存",
    actionAutosave: "自動儲存",
  },
  en: {
    ready: "Ready",
    find: "Find",
    replace: "Replace",
    caseSensitive: "Case",
    previous: "Previous",
    next: "Next",
    replaceAll: "Replace all",
    history: "History",
    refresh: "Refresh",
    searchHistory: "Search history",
    editorPlaceholder: "Paste text here to find or replace",
    words: "Chars",
    lines: "Lines",
    noSearch: "No search",
    matchCount: "{count} matches",
    matchCurrent: "{current}/{count} matches",
    unnamedText: "Untitled text",
    paste: "Paste",
    copy: "Copy",
    copyResult: "Copy result",
    save: "Save",
    clear: "Clear",
    pinOn: "Pin",
    pinOff: "Free",
    pinTitle: "Always on top",
    settingsShort: "Settings",
    settingsTitle: "Settings",
    floatShort: "Float",
    floatTitle: "Float",
    float: "Float",
    close: "Close",
    cancel: "Cancel",
    done: "Done",
    language: "Language",
    languageHelp: "Follow system or choose manually",
    languageAuto: "Auto",
    darkMode: "Dark mode",
    darkModeHelp: "Use a dark interface",
    autostart: "Launch at startup",
    autostartHelpOn: "Currently enabled",
    autostartHelpOff: "Currently disabled",
    closeTitle: "Close Quillet?",
    closeHelp: "You can quit now, or keep it as a floating icon.",
    floatHint: "Double-click to expand Quillet",
    saved: "Saved",
    saveFailed: "Save failed",
    editing: "Editing",
    pasted: "Pasted",
    clipboardReadFailed: "Could not read clipboard",
    copied: "Copied",
    copyFailed: "Copy failed",
    cleared: "Cleared",
    replaced: "Replaced {count}",
    autostartOn: "Launch at startup enabled",
    autostartOff: "Launch at startup disabled",
    autostartFailed: "Startup setting failed",
    floatFailed: "Float failed",
    actionManual: "Manual save",
    actionAutosave: "Auto save",
  },
  ja: {
    ready: "準備完了",
    find: "検索",
    replace: "置換",
    caseSensitive: "大文字小文字",
    previous: "前へ",
    next: "次へ",
    replaceAll: "すべて置換",
    history: "履歴",
    refresh: "更新",
    searchHistory: "履歴を検索",
    editorPlaceholder: "ここにテキストを貼り付けて検索・置換",
    words: "文字数",
    lines: "行数",
    noSearch: "未検索",
    matchCount: "{count} 件一致",
    matchCurrent: "{current}/{count} 件一致",
    unnamedText: "無題のテキスト",
    paste: "貼り付け",
    copy: "コピー",
    copyResult: "結果をコピー",
    save: "保存",
    clear: "クリア",
    pinOn: "Pin",
    pinOff: "Free",
    pinTitle: "最前面",
    settingsShort: "設定",
    settingsTitle: "設定",
    floatShort: "Float",
    floatTitle: "フロート",
    float: "フロート",
    close: "閉じる",
    cancel: "キャンセル",
    done: "完了",
    language: "言語",
    languageHelp: "システムに従うか手動で選択",
    languageAuto: "自動",
    darkMode: "ダークモード",
    darkModeHelp: "暗い画面を使う",
    autostart: "スタートアップ時に起動",
    autostartHelpOn: "現在オン",
    autostartHelpOff: "現在オフ",
    closeTitle: "Quillet を閉じますか？",
    closeHelp: "今すぐ終了するか、フローティングアイコンとして残せます。",
    floatHint: "ダブルクリックで Quillet を展開",
    saved: "保存しました",
    saveFailed: "保存に失敗しました",
    editing: "編集中",
    pasted: "貼り付けました",
    clipboardReadFailed: "クリップボードを読み取れません",
    copied: "コピーしました",
    copyFailed: "コピーに失敗しました",
    cleared: "クリアしました",
    replaced: "{count} 件置換",
    autostartOn: "スタートアップ時の起動をオンにしました",
    autostartOff: "スタートアップ時の起動をオフにしました",
    autostartFailed: "起動設定に失敗しました",
    floatFailed: "フロートに失敗しました",
    actionManual: "手動保存",
    actionAutosave: "自動保存",
  },
  ko: {
    ready: "준비됨",
    find: "찾기",
    replace: "바꾸기",
    caseSensitive: "대소문자",
    previous: "이전",
    next: "다음",
    replaceAll: "모두 바꾸기",
    history: "기록",
    refresh: "새로고침",
    searchHistory: "기록 검색",
    editorPlaceholder: "여기에 텍스트를 붙여넣어 찾기 또는 바꾸기",
    words: "글자 수",
    lines: "줄 수",
    noSearch: "검색 안 함",
    matchCount: "{count}개 일치",
    matchCurrent: "{current}/{count}개 일치",
    unnamedText: "제목 없는 텍스트",
    paste: "붙여넣기",
    copy: "복사",
    copyResult: "결과 복사",
    save: "저장",
    clear: "지우기",
    pinOn: "Pin",
    pinOff: "Free",
    pinTitle: "항상 위",
    settingsShort: "설정",
    settingsTitle: "설정",
    floatShort: "Float",
    floatTitle: "플로팅",
    float: "플로팅",
    close: "닫기",
    cancel: "취소",
    done: "완료",
    language: "언어",
    languageHelp: "시스템을 따르거나 직접 선택",
    languageAuto: "자동",
    darkMode: "다크 모드",
    darkModeHelp: "어두운 화면 사용",
    autostart: "시작 시 실행",
    autostartHelpOn: "현재 켜짐",
    autostartHelpOff: "현재 꺼짐",
    closeTitle: "Quillet을 닫을까요?",
    closeHelp: "지금 종료하거나 플로팅 아이콘으로 둘 수 있습니다.",
    floatHint: "두 번 클릭해 Quillet 펼치기",
    saved: "저장됨",
    saveFailed: "저장 실패",
    editing: "편집 중",
    pasted: "붙여넣음",
    clipboardReadFailed: "클립보드를 읽을 수 없음",
    copied: "복사됨",
    copyFailed: "복사 실패",
    cleared: "지움",
    replaced: "{count}개 바꿈",
    autostartOn: "시작 시 실행 켜짐",
    autostartOff: "시작 시 실행 꺼짐",
    autostartFailed: "시작 설정 실패",
    floatFailed: "플로팅 실패",
    actionManual: "수동 저장",
    actionAutosave: "자동 저장",
  },
};

// History records name their action by code; the pane shows it under these keys.
const actionKeys = {
  paste: "paste",
  copy: "copy",
  manual: "actionManual",
  autosave: "actionAutosave",
  replace: "replace",
  replace_all: "replaceAll",
};

/** The language every `translate` uses; a live binding for the modules that format times. */
export let currentLanguage = fallbackLanguage;

export function translate(key, values = {}) {
  const text = lookUp(currentLanguage, key) ?? lookUp(fallbackLanguage, key) ?? key;
  return Object.entries(values).reduce(
    // A replacer function, so that "$&" and the like in a value stay literal.
    (filled, [name, value]) => filled.replaceAll("{" + name + "}", () => String(value)),
    text,
  );
}

function lookUp(language, key) {
  const table = texts[language];
  return table !== undefined && Object.hasOwn(table, key) ? table[key] : undefined;
}

/** The shown name of a history record's action code. */
export function actionLabel(code) {
  return translate(Object.hasOwn(actionKeys, code) ? actionKeys[code] : code);
}

/** The first of the preferred languages that the table speaks, or the fallback. */
export function detectLanguage(preferred) {
  for (const entry of preferred) {
    if (!entry) continue;
    const tag = entry.toLowerCase();
    if (["zh-tw", "zh-hk", "zh-mo"].some((prefix) => tag.startsWith(prefix))) return "zh-TW";
    if (tag.startsWith("zh")) return "zh-CN";
    if (tag.startsWith("ja")) return "ja";
    if (tag.startsWith("ko")) return "ko";
    if (tag.startsWith("en")) return "en";
  }
  return fallbackLanguage;
}

export function storedLanguageChoice() {
  return localStorage.getItem(languageKey) || "auto";
}

export function resolveLanguage(choice = storedLanguageChoice()) {
  if (choice === "auto") return detectLanguage([navigator.language, ...(navigator.languages ?? [])]);
  return Object.hasOwn(texts, choice) ? choice : fallbackLanguage;
}

/** Writes every text of the page anew in the chosen language; the status line goes back to ready. */
export function applyLanguage() {
  currentLanguage = resolveLanguage();
  document.documentElement.lang = currentLanguage;
  for (const element of document.querySelectorAll("[data-i18n]")) {
    element.textContent = translate(element.dataset.i18n);
  }
  for (const element of document.querySelectorAll("[data-i18n-placeholder]")) {
    element.placeholder = translate(element.dataset.i18nPlaceholder);
  }
  for (const element of document.querySelectorAll("[data-i18n-title]")) {
    element.title = translate(element.dataset.i18nTitle);
  }
  updatePinButton();
  updateAutostartControls();
  updateStatusBar();
  renderHistory();
  setStatus("ready");
}
