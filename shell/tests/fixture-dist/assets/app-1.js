document.getElementById("root").textContent = "fixture loaded";
export const x = 1;
