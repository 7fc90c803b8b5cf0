document.getElementById("root").textContent = "fixture loaded";
export const x = 1;
console.info("[fixture] loaded");
