const state = document.getElementById("bridgeState");
window.quillet
  .invoke("set_pinned", { pinned: true })
  .then(() => { state.textContent = "bridge ready"; })
  .catch((error) => { state.textContent = `bridge error: ${error}`; });
